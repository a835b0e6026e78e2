#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "AurenSpeech/Whisper/WhisperWindowDecoder.hpp"

struct whisper_state;

namespace auren {

// How window decodes run on whisper.cpp.
struct WhisperCppWindowSettings {
    // Threads of one decode; 0: a lease of `budget` for each window (at
    // most `mostThreads`).
    int threads = 0;
    // Tokens sampled per window at most; 0: the model's own bound.
    int maxTokens = 0;
    // Above this probability of no speech a window counts as silent.
    float noSpeechThreshold = 0.6F;
    // The thread budget the process's engines share (the live tracks of a
    // recording among them), read for every window; it outlives the
    // decoder. None: one thread.
    ThreadBudget* budget = nullptr;
};

// The window decoder on whisper.cpp: greedy sampling at temperature 0 without
// fallbacks, timestamp tokens (so that the whole window is decoded, segment
// after segment, not only up to the first end of text), token times, the
// encoder's audio context sized to the window (not 30 s), the prompt as
// prompt tokens, the language given, and an abort while the stop token is
// set. Each decoder has its own whisper.cpp state over the shared model.
// Words are the tokens from one that begins with a space to the next; special
// tokens (timestamps included) are left out. Token times are held to the
// window and to the order of the words; a decode whose times place nothing at
// all spreads its words evenly over the window.
class WhisperCppWindowDecoder final : public WhisperWindowDecoder {
public:
    // Throws AurenError::unavailable when no state can be made.
    WhisperCppWindowDecoder(std::shared_ptr<const WhisperModelContext> model, WhisperCppWindowSettings settings = {});
    ~WhisperCppWindowDecoder() override;
    WhisperCppWindowDecoder(const WhisperCppWindowDecoder&) = delete;
    WhisperCppWindowDecoder& operator=(const WhisperCppWindowDecoder&) = delete;

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override;

    // The most threads a window's decode takes of the budget: more wait for
    // each other longer than they help on a window of a few seconds. On
    // tiny, on a shared 15-core machine, windows of 2 to 20 s took 0.1-0.7 s
    // on 3 or 4 threads and 0.4-3.1 s on 8 (a window the model writes on and
    // on in most), and the live windows fall behind after decodes that slow.
    static constexpr int mostThreads = 4;
    // The encoder positions a window of `samples` needs (50 a second, a few
    // spare), at most the model's 1500.
    static int audioContext(std::size_t samples);

private:
    const std::vector<std::int32_t>& promptTokens(const std::string& prompt);

    std::shared_ptr<const WhisperModelContext> model_;
    WhisperCppWindowSettings settings_;
    whisper_state* state_ = nullptr;
    std::string tokenizedPrompt_;
    std::vector<std::int32_t> promptTokens_;
};

}  // namespace auren
