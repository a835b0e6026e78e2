#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/GapReason.hpp"

namespace auren {

// What one capture epoch records.
//
// The epoch's timeline: audio captured at host time `offsetHostTime` (or,
// without it, when capturing begins, whichever is earlier) sits at
// `timelineOffset` seconds; a capture's host-time origin is that host time
// minus `timelineOffset`.
struct CaptureRequest {
    AudioSource source = AudioSource::microphone;
    // The one application whose audio is taken as the system audio; none
    // takes the whole system's.
    std::optional<std::string> applicationBundleID{};
    // Seconds on the meeting timeline; finite and not negative.
    double timelineOffset = 0;
    MicrophoneSelection microphone = MicrophoneSelection::systemDefault;
    // Host-clock seconds that correspond to `timelineOffset`; finite when given.
    std::optional<double> offsetHostTime{};
    // Which displays are kept as screen keyframes, into `sessionDirectory`;
    // the screen is captured only when both are given.
    std::optional<ScreenCaptureTarget> screen{};
    std::optional<std::filesystem::path> sessionDirectory{};
    // The system audio is already known to be missing when this epoch starts.
    bool initialSystemUnavailable = false;
    // The reason recorded for the stretch before the epoch's first system
    // audio (audioUnavailable when none is given).
    std::optional<GapReason> boundaryReason{};

    bool operator==(const CaptureRequest&) const = default;
};

}  // namespace auren
