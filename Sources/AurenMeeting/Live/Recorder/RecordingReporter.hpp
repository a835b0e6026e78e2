#pragma once

#include <functional>
#include <string>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// Where a running recording shows what it has to say: finished phrases of
// the live transcript and sentences for the user (the command line prints
// them). Either function may be unset; calling through the record then does
// nothing. Neither returns anything or throws.
struct RecordingReporter {
    std::function<void(const TranscriptSegment& segment, const std::string& track)> onPhrase;
    std::function<void(const std::string& sentence)> onMessage;

    void phrase(const TranscriptSegment& segment, const std::string& track) const {
        if (onPhrase) onPhrase(segment, track);
    }
    void message(const std::string& sentence) const {
        if (onMessage) onMessage(sentence);
    }
};

}  // namespace auren
