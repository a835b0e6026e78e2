#pragma once

#include <cstdint>

#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"

namespace auren {

// The exit code of a recording that reached the end of its stop path, first
// match wins: 1 when a track's transcription needs a retry or the capture
// failed; 3 when it stopped by itself (low disk, a long sleep or a long
// pause) or its post-processing failed or was partly done; 0 otherwise.
std::int32_t recordingExitCode(const RecordingOutcome& outcome);

}  // namespace auren
