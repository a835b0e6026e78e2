#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace auren {

// One word a window decode heard: its text as the model wrote it (a leading
// space included), where it lies in the window (seconds from the window's
// first sample) and the mean probability of its tokens.
struct WhisperWindowWord {
    std::string text;
    double start = 0;
    double end = 0;
    double probability = 0;

    bool operator==(const WhisperWindowWord&) const = default;
};

// One window of audio to decode: 16 kHz mono samples, where the window
// starts on the analyzer's stream (seconds; for the caller's bookkeeping),
// the Whisper language code and the words to prompt with (may be empty).
struct WhisperWindow {
    std::span<const float> samples;
    double streamStart = 0;
    std::string language;
    std::string prompt;
};

// The decoder of one live analysis: turns a window of audio into its words.
// Used by one thread at a time; a stop of `token` aborts a decode soon, and
// the call then throws CancellationError.
class WhisperWindowDecoder {
public:
    virtual ~WhisperWindowDecoder() = default;
    virtual std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) = 0;
};

}  // namespace auren
