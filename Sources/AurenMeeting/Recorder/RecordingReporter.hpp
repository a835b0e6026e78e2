#pragma once

#include <functional>
#include <string>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// Where a running recording reports to its user: each finished phrase with
// its track's name, and notes ("Recording <ID>: <name>", warnings). The tool
// prints them (ConsoleReporter); the app logs them. Either function may be
// empty, which drops what it would report. Called from the recorder's
// threads; implementations must be safe to call from any thread.
struct RecordingReporter {
    std::function<void(const TranscriptSegment& segment, const std::string& track)> phrase;
    std::function<void(const std::string& message)> message;
};

}  // namespace auren
