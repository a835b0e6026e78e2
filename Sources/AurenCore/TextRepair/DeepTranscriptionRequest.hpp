#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// One stretch of audio handed to the final-transcript engine. Lives only in
// memory.
struct DeepTranscriptionRequest {
    // From this many recorded words on, the engine counts a stretch of audio
    // as speech that it must transcribe.
    static constexpr int recordedSpeechWords = 3;

    std::vector<float> samples;           // one channel, 16,000 samples a second
    std::optional<std::string> language;  // a Whisper code; none lets the engine detect it
    std::string prompt;                   // the vocabulary prompt, already fitted to the token budget
    std::vector<double> recordedWords;    // seconds from the first sample of the live transcript's words

    bool operator==(const DeepTranscriptionRequest&) const = default;
};

}  // namespace auren
