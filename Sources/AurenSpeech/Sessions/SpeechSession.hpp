#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// A live speech session as its owners use it: frames in, transcript updates
// out through the callback it was made with, the final segments at the end.
// Implemented by LocalSpeechSession; owners' tests put fakes in its place.
class SpeechSession {
public:
    virtual ~SpeechSession() = default;

    // Hands over one frame; frames must follow each other in time. May wait
    // while the recognizer catches up.
    virtual void append(const PCMFrame& frame, std::stop_token token = {}) = 0;
    // Ends the audio and returns the final segments, ordered by start.
    virtual std::vector<TranscriptSegment> finish(std::stop_token token = {}) = 0;
    // Abandons the session. Never throws; harmless when repeated.
    virtual void cancel() noexcept = 0;
    // The engine the session transcribes with as transcripts name it
    // ("Whisper base"), when it is not the platform's own live recognizer.
    virtual std::optional<std::string> engine() const { return std::nullopt; }
};

}  // namespace auren
