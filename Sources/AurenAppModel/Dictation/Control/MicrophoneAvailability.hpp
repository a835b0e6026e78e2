#pragma once

#include <string>
#include <vector>

#include "AurenAudio/Capture/PulseInfo.hpp"

namespace auren::MicrophoneAvailability {

// Whether dictation has a microphone: what the sound server's record check
// answered ("denied" or "unknown" stay as they are); when it lets the app
// record, "authorized" only while the server lists a source that is not a
// sink's monitor, else "unknown" (recording a monitor would dictate the
// speakers).
std::string status(const std::string& recordCheck, const std::vector<PulseSourceInfo>& sources);

// `status` over the sound server now.
std::string live();

}  // namespace auren::MicrophoneAvailability
