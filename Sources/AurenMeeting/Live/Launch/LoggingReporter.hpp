#pragma once

#include "AurenMeeting/Live/Recorder/RecordingReporter.hpp"

namespace auren {

// The reporter of a recording that runs inside the app: phrases are dropped,
// notes go to the system log (category "recorder", private) instead of a
// terminal.
namespace LoggingReporter {

RecordingReporter make();

}  // namespace LoggingReporter

}  // namespace auren
