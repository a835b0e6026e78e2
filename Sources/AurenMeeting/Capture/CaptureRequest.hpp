#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/GapReason.hpp"
#include "AurenMeeting/Capture/ScreenTarget.hpp"

namespace auren {

// What one capture epoch records.
struct CaptureRequest {
    AudioSource source = AudioSource::microphone;
    std::optional<std::string> applicationBundleID{};  // one application's audio instead of the whole system's
    double timelineOffset = 0;                          // session time at which the epoch's audio begins
    MicrophoneSelection microphone = MicrophoneSelection::systemDefault;
    std::optional<double> offsetHostTime{};  // host-clock seconds read together with timelineOffset
    std::optional<ScreenCaptureTarget> screen{};
    std::optional<std::filesystem::path> sessionDirectory{};  // for screen capture
    bool initialSystemUnavailable = false;                    // the system track starts out unavailable
    std::optional<GapReason> boundaryReason{};                // the gap before this epoch

    bool operator==(const CaptureRequest&) const = default;
};

}  // namespace auren
