#pragma once

#include <string>
#include <string_view>

namespace auren {

// Whether the sound server lets us record. There is no separate permission
// store on Linux: recording is authorised when a record stream on the default
// source opens, and denied when the server refuses the connection or the
// stream (a sandbox's sound portal does this). Nothing is ever asked of the
// user, so "notDetermined" and "restricted" do not occur.
namespace MicrophonePermission {

inline constexpr std::string_view deniedMessage =
    "Microphone access is required. Check that a microphone is connected and not muted in the sound settings.";

// "authorized", "denied", or "unknown" when no sound server answers. Opens
// (and closes at once) a corked record stream; nothing is recorded.
std::string status();

// The request made before recording: false only when the server refuses.
bool request();

}  // namespace MicrophonePermission

}  // namespace auren
