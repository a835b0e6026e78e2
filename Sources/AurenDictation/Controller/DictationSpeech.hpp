#pragma once

#include <vector>

#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// A started live recognizer session of one dictation. Every call blocks;
// the controller makes them on the worker pool, one at a time.
class DictationSpeech {
public:
    virtual ~DictationSpeech() = default;

    // Feeds one microphone frame; throws when the session refuses it.
    virtual void append(const PCMFrame& frame) = 0;
    // Ends the input and returns the final segments; throws when it fails.
    virtual std::vector<TranscriptSegment> finish() = 0;
    // Abandons the session.
    virtual void cancel() noexcept = 0;
};

}  // namespace auren
