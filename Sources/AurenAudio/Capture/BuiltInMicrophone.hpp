#pragma once

#include <string_view>
#include <vector>

#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenAudio/Capture/PulseInfo.hpp"

namespace auren {

// Finds the computer's built-in microphone and the default input among the
// sound server's sources.
namespace BuiltInMicrophone {

inline constexpr std::string_view unavailableMessage =
    "The built-in microphone is unavailable. Open the lid and try again.";

// The devices present now, asked of the sound server afresh. Never fails:
// what cannot be read (no server, a refused connection) is left empty.
InputDevices devices();

// The same decision over a list of sources (in the server's order) and the
// name of the server's default source.
InputDevices devices(const std::vector<PulseSourceInfo>& sources, std::string_view defaultSourceName);

// A source is the built-in microphone when it records (it is not the monitor
// of an output) and its form factor is "internal" or its active port is an
// internal one (ALSA's "analog-input-internal-mic").
bool isBuiltInInput(std::string_view formFactor, std::string_view activePortName, bool isMonitor);

}  // namespace BuiltInMicrophone

}  // namespace auren
