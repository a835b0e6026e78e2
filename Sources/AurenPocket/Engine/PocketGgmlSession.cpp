/*
 * Gathers text, feeds it once to the flow model, then turns each step of the model into one frame
 * of audio. Control passes from speak to endOfText to nextFrame; nextFrame calls endOfText itself,
 * so the first frame starts the speech even without an explicit end, and text added after that no
 * longer reaches the model.
 */
#include "AurenPocket/Engine/PocketGgmlSession.hpp"

#include <utility>

#include "AurenPocket/Engine/PocketGgmlEngine.hpp"

namespace auren {

PocketGgmlSession::PocketGgmlSession(std::shared_ptr<PocketGgmlEngine> engine,
                                     std::shared_ptr<const FlowModel::State> voice, float temperature,
                                     std::uint64_t seed)
    : engine_(std::move(engine)),
      temperature_(temperature),
      generator_(seed),
      decoder_(engine_->freshDecoder()),
      state_(*voice) {}

void PocketGgmlSession::speak(const std::string& text) {
    if (!text_.empty() && !text.empty()) text_ += ' ';
    text_ += text;
}

void PocketGgmlSession::endOfText() {
    if (started_) return;
    started_ = true;
    const std::vector<std::int32_t> ids = engine_->tokenizer().encode(text_);
    if (ids.empty()) {
        finished_ = true;
        return;
    }
    const PocketGgmlEngine::Settings& settings = engine_->settings();
    // With 13 frames a token and 25 extra, 10 tokens allow 155 frames.
    maximumFrames_ = ids.size() * settings.framesPerToken + settings.extraFrames;
    engine_->model().prefill(state_, engine_->model().textRows(ids), engine_->threadsNow().threads);
}

std::optional<std::vector<float>> PocketGgmlSession::nextFrame() {
    endOfText();
    if (finished_ || frames_ >= maximumFrames_) return std::nullopt;
    const PocketGgmlEngine::Settings& settings = engine_->settings();
    // The cores free now, for this frame alone.
    const ThreadBudget::Grant threads = engine_->threadsNow();
    const FlowModel::Frame frame = engine_->model().step(state_, generator_, temperature_, threads.threads);
    ++frames_;
    // With two frames after the end, the frame that reports the end and the next two are returned,
    // then nothing. With zero, the reporting frame is the last one.
    if (framesLeftAfterEnd_) {
        if (--*framesLeftAfterEnd_ <= 0) finished_ = true;
    } else if (frame.ends) {
        framesLeftAfterEnd_ = settings.framesAfterEnd;
        if (settings.framesAfterEnd <= 0) finished_ = true;
    }
    return decoder_.decodeFrame(frame.latent, threads.threads);
}

void PocketGgmlSession::cancel() { finished_ = true; }

}  // namespace auren
