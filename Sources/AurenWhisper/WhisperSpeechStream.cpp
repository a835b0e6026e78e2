/*
 * Runs the voice activity detector over audio that arrives in pieces of any size. Appended samples
 * wait until they fill whole windows, which go to the detector and leave one probability each. The
 * speech ranges are worked out afresh from all probabilities at every request, so asking for them
 * changes nothing in the stream. Finishing feeds the last partial window and closes the stream to
 * further samples.
 */
#include "AurenWhisper/WhisperSpeechStream.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"
#include "AurenWhisper/WhisperSpeechRanges.hpp"

#include <whisper.h>

namespace auren {

namespace {

constexpr const char* speechStreamFailed = "The voice activity detector failed.";
// Windows handed to the detector at once at least (32 ms each): one, so
// that little audio waits unread when the caller needs the speech so far.
constexpr std::int64_t speechStreamPieceWindows = 1;

}  // namespace

// Keeps the whisper.cpp types out of the header; the context is freed with the stream.
struct WhisperSpeechStream::Impl {
    struct Free {
        void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
    };
    std::unique_ptr<whisper_vad_context, Free> vad;
    WhisperSpeechRanges::Settings settings;
};

WhisperSpeechStream::WhisperSpeechStream(const std::filesystem::path& voiceActivityModel)
    : impl_(std::make_unique<Impl>()) {
    WhisperCppLog::install();
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    // One thread: a small graph for every 32 ms, where more threads only wait
    // for each other.
    parameters.n_threads = 1;
    parameters.use_gpu = false;
    impl_->vad.reset(whisper_vad_init_from_file_with_params(voiceActivityModel.c_str(), parameters));
    if (!impl_->vad) throw AurenError::unavailable("The voice activity model did not load.");
    // The state is reset once here, because detection uses the call that does not reset it and so
    // carries it from piece to piece.
    whisper_vad_reset_state(impl_->vad.get());
    const whisper_vad_params defaults = whisper_vad_default_params();
    impl_->settings = {defaults.threshold, defaults.min_speech_duration_ms, defaults.min_silence_duration_ms,
                       defaults.max_speech_duration_s};
}

void WhisperSpeechStream::detect(std::span<const float> samples) {
    if (samples.empty()) return;
    if (!whisper_vad_detect_speech_no_reset(impl_->vad.get(), samples.data(), static_cast<int>(samples.size())))
        throw AurenError::incomplete(speechStreamFailed);
    const int frames = whisper_vad_n_probs(impl_->vad.get());
    // Rounded up, since a partial window also gives a frame: 700 samples make 2. A different count
    // would shift all later probabilities against their sample positions, so it is treated as a
    // failure.
    const auto expected = (static_cast<std::int64_t>(samples.size()) + WhisperSpeechRanges::window - 1) /
                          WhisperSpeechRanges::window;
    if (frames != expected) throw AurenError::incomplete(speechStreamFailed);
    const float* found = whisper_vad_probs(impl_->vad.get());
    probabilities_.insert(probabilities_.end(), found, found + frames);
    analysed_ += static_cast<std::int64_t>(samples.size());
}


// Defined here because destroying the unique_ptr needs the complete Impl.
WhisperSpeechStream::~WhisperSpeechStream() = default;

void WhisperSpeechStream::append(std::span<const float> samples) {
    if (finished_) throw std::logic_error("samples after the end of the speech stream");
    waiting_.insert(waiting_.end(), samples.begin(), samples.end());
    const std::int64_t piece = WhisperSpeechRanges::window * speechStreamPieceWindows;
    // Of 1300 waiting samples, 1024 go to the detector and 276 stay for the next call.
    const auto whole = static_cast<std::int64_t>(waiting_.size()) / piece * piece;
    if (whole == 0) return;
    detect(std::span<const float>(waiting_.data(), static_cast<std::size_t>(whole)));
    waiting_.erase(waiting_.begin(), waiting_.begin() + whole);
}

void WhisperSpeechStream::finish() {
    if (finished_) return;
    // Set before the last detection, so a second call does nothing even if that detection throws.
    finished_ = true;
    detect(waiting_);
    waiting_.clear();
}

std::vector<SampleRange> WhisperSpeechStream::speech() const {
    // Passing true closes a range still open at the last frame, so speech going on now is
    // included. Its end may therefore move on a later call.
    return WhisperSpeechRanges::speech(probabilities_, impl_->settings, true).speech;
}

}  // namespace auren
