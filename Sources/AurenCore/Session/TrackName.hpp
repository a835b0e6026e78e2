#pragma once

namespace auren {

// The names of a meeting's two audio tracks, as stored: the folders under a
// session's `audio/`, and the track of its chunks, captured frames, live
// segments, statuses and journal events.
namespace TrackName {

// The microphone.
inline constexpr const char* microphone = "mic";
// The computer's own audio (the system or one application).
inline constexpr const char* system = "system";

}  // namespace TrackName

}  // namespace auren
