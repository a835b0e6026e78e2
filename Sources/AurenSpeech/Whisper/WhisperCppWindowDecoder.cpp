/*
 * Turns one window of 16 kHz samples into timed words with whisper.cpp. A decode sets up its
 * parameters afresh, runs the model on this decoder's own state, then reads the tokens back from
 * that state and joins them into words timed from the window's start. The state and the last
 * tokenized prompt are reused without a lock, so decodes must not overlap; WhisperAnalyzer runs
 * them under its mutex. A stop surfaces as CancellationError, a failed run as AurenError, and the
 * analyzer retries only the latter.
 */
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Transcript/NonSpeechSegment.hpp"

#include <whisper.h>

namespace auren {

// Encoder positions for a window: 50 a second, rounded up, plus 16 to spare, so that short windows
// cost less than the model's full 1500. 80000 samples (5 s) give 250 + 16 = 266; under about a
// second the floor of 64 holds.
int WhisperCppWindowDecoder::audioContext(std::size_t samples) {
    const auto positions = static_cast<int>((samples * 50 + 15999) / 16000) + 16;
    return std::clamp(positions, 64, 1500);
}

namespace {

// The two callbacks answer in opposite senses: true aborts here, while false stops the encoder
// below. Both read the token that decode holds until the run returns.
bool whisperWindowAbort(void* data) { return static_cast<const std::stop_token*>(data)->stop_requested(); }

bool whisperWindowEncoderBegins(whisper_context*, whisper_state*, void* data) {
    return !static_cast<const std::stop_token*>(data)->stop_requested();
}

}  // namespace

WhisperCppWindowDecoder::WhisperCppWindowDecoder(std::shared_ptr<const WhisperModelContext> model,
                                                 WhisperCppWindowSettings settings)
    : model_(std::move(model)), settings_(settings) {
    state_ = whisper_init_state(model_->context());
    if (state_ == nullptr) throw AurenError::unavailable("whisper.cpp could not make a decoder state.");
}

// The body runs before model_ is released, so the state is freed while its model is still held.
WhisperCppWindowDecoder::~WhisperCppWindowDecoder() {
    if (state_ != nullptr) whisper_free_state(state_);
}

// The reference stays good until a call with another prompt refills the vector.
const std::vector<std::int32_t>& WhisperCppWindowDecoder::promptTokens(const std::string& prompt) {
    if (prompt == tokenizedPrompt_) return promptTokens_;
    tokenizedPrompt_ = prompt;
    promptTokens_.clear();
    if (prompt.empty()) return promptTokens_;
    // A token covers at least one byte, so the text's length is room enough. A count of zero or
    // less leaves the prompt empty.
    std::vector<whisper_token> tokens(prompt.size() + 8);
    const int count = whisper_tokenize(model_->context(), prompt.c_str(), tokens.data(), static_cast<int>(tokens.size()));
    if (count > 0) promptTokens_.assign(tokens.begin(), tokens.begin() + count);
    // A prompt keeps to the last part of the model's text context.
    constexpr std::size_t limit = 200;
    // The front is dropped, so the contextual strings go before the latest final words: of 230
    // tokens the first 30.
    if (promptTokens_.size() > limit)
        promptTokens_.erase(promptTokens_.begin(), promptTokens_.end() - static_cast<std::ptrdiff_t>(limit));
    return promptTokens_;
}

std::vector<WhisperWindowWord> WhisperCppWindowDecoder::decode(const WhisperWindow& window, std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
    whisper_context* context = model_->context();
    // The cores free now, for this window alone.
    const ThreadBudget::Grant threads = ThreadBudget::grant(settings_.threads, settings_.budget, mostThreads);
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads.threads;
    // The state outlives the window; only the prompt passed in may carry text over from earlier
    // ones.
    p.no_context = true;
    // With timestamp tokens whisper.cpp decodes the window segment after
    // segment to its end; without them it stops at the first end of text (at
    // the first change of speaker, say) and drops the rest of the window.
    p.no_timestamps = false;
    p.single_segment = false;
    p.token_timestamps = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.language = window.language.c_str();
    p.detect_language = false;
    // Greedy with no step up in temperature: a poor result is not sampled again, and the same
    // audio and prompt give the same words.
    p.temperature = 0.0F;
    p.temperature_inc = 0.0F;
    p.no_speech_thold = settings_.noSpeechThreshold;
    if (settings_.maxTokens > 0) p.max_tokens = settings_.maxTokens;
    p.audio_ctx = audioContext(window.samples.size());
    const std::vector<std::int32_t>& prompt = promptTokens(window.prompt);
    if (!prompt.empty()) {
        p.prompt_tokens = prompt.data();
        p.prompt_n_tokens = static_cast<int>(prompt.size());
    }
    p.abort_callback = whisperWindowAbort;
    p.abort_callback_user_data = &token;
    p.encoder_begin_callback = whisperWindowEncoderBegins;
    p.encoder_begin_callback_user_data = &token;

    const int status = whisper_full_with_state(context, state_, p, window.samples.data(),
                                               static_cast<int>(window.samples.size()));
    // Checked before the status, or an aborted run would count as a failed decode.
    if (token.stop_requested()) throw CancellationError();
    if (status != 0) throw AurenError::unavailable("whisper.cpp stopped with status " + std::to_string(status) + ".");

    // Ids from the end-of-text token up are special or timestamp tokens, not text.
    const whisper_token specials = whisper_token_eot(context);
    const double seconds = static_cast<double>(window.samples.size()) / 16000.0;
    std::vector<WhisperWindowWord> words;
    std::vector<int> tokenCounts;
    const int segments = whisper_full_n_segments_from_state(state_);
    for (int segment = 0; segment < segments; ++segment) {
        // Captions of sounds are not words heard.
        if (NonSpeechSegment::holdsNoSpeech(whisper_full_get_segment_text_from_state(state_, segment))) continue;
        const int count = whisper_full_n_tokens_from_state(state_, segment);
        for (int index = 0; index < count; ++index) {
            const whisper_token_data data = whisper_full_get_token_data_from_state(state_, segment, index);
            if (data.id >= specials) continue;
            const std::string text = whisper_full_get_token_text_from_state(context, state_, segment, index);
            if (text.empty()) continue;
            // Token times the model could not place (outside the window, or
            // reversed) are held to the window and to the order of the words.
            const double floor = words.empty() ? 0.0 : words.back().end;
            // Token times are in hundredths of a second. In a 5 s window after a word ending at
            // 3.2, a token at 310 to 560 becomes 3.2 to 5.0.
            const double start = std::clamp(static_cast<double>(data.t0) / 100.0, floor, std::max(floor, seconds));
            const double end = std::clamp(static_cast<double>(data.t1) / 100.0, start, std::max(start, seconds));
            // A leading space opens a word and other tokens extend the last one: " hel", "lo", ","
            // make " hello,".
            if (words.empty() || text.front() == ' ') {
                words.push_back({text, start, end, data.p});
                tokenCounts.push_back(1);
                continue;
            }
            WhisperWindowWord& word = words.back();
            word.text += text;
            word.end = std::max(word.end, end);
            word.probability += data.p;
            ++tokenCounts.back();
        }
    }
    // Sums become means: tokens at 0.9 and 0.7 give 0.8.
    for (std::size_t index = 0; index < words.size(); ++index)
        words[index].probability /= static_cast<double>(tokenCounts[index]);
    // A decode whose token times place nothing spreads its words over the window.
    if (!words.empty() && words.back().end <= 0) {
        // Ends never decrease, so a last end of 0 means all are 0. Three words in 6 s get 2 s
        // each.
        const double share = seconds / static_cast<double>(words.size());
        for (std::size_t index = 0; index < words.size(); ++index) {
            words[index].start = share * static_cast<double>(index);
            words[index].end = share * static_cast<double>(index + 1);
        }
    }
    return words;
}

}  // namespace auren
