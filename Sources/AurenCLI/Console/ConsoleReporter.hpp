#pragma once

#include "AurenMeeting/Live/Recorder/RecordingReporter.hpp"

namespace auren {

// The reporter of a foreground recording: phrases as transcript lines on
// standard output (Console::segment with the phrase's track), notes as lines
// on standard error.
struct ConsoleReporter {
    static RecordingReporter make();
};

}  // namespace auren
