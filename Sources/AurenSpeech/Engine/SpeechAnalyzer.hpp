#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenSpeech/Engine/AnalyzerInput.hpp"
#include "AurenSpeech/Engine/SpeechResult.hpp"

namespace auren {

class AudioFileDecoder;

// Pulls the next input of a live analysis: nothing at the end of the input.
// Stopping `token` ends the wait (and the input).
using AnalyzerInputSource = std::function<std::optional<AnalyzerInput>(std::stop_token token)>;

// The recognizer of one analysis, made with one transcriber module. Results
// come from `nextResult` (the module's result sequence) while the analyzer
// works; the sequence ends once the analyzer has finished or been cancelled.
// Every member may be called from any thread; `cancelAndFinishNow` may come
// while another call is running and makes it return soon.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // Words and phrases the audio is likely to hold. May throw; callers go on
    // without them.
    virtual void setContext(const std::vector<std::string>& contextualStrings) = 0;

    // Starts analysing a live input, pulled on the analyzer's own thread until
    // it ends. Throws when the analysis cannot start.
    virtual void start(AnalyzerInputSource input) = 0;

    // Analyses a whole opened audio file on the calling thread. Throws
    // CancellationError when `token` is stopped, and the file's read errors.
    virtual void analyzeSequence(AudioFileDecoder& file, std::stop_token token) = 0;

    // Processes all input (waiting for a live input to end), delivers the last
    // results and ends the result sequence. Throws the analysis' error.
    virtual void finalizeAndFinishThroughEndOfInput() = 0;

    // Stops at once and ends the result sequence. Harmless when repeated.
    virtual void cancelAndFinishNow() noexcept = 0;

    // The next result, or nothing at the end of the sequence; throws the
    // error the analysis ended with, or CancellationError when `token` is
    // stopped first.
    virtual std::optional<SpeechResult> nextResult(std::stop_token token) = 0;

    // The engine the analysis runs on as transcripts name it ("Whisper
    // base"), when it is not the platform's own live recognizer.
    virtual std::optional<std::string> engine() const { return std::nullopt; }
};

}  // namespace auren
