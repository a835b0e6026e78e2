#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenCore/Session/AudioSource.hpp"

namespace auren {

// What the app's meeting controller asks of a new recording.
struct MeetingStartSettings {
    std::string name;
    AudioSource source = AudioSource::microphoneAndSystem;
    std::optional<std::string> applicationBundleID;  // the application whose audio is recorded
    bool othersInRoom = false;
    std::optional<int> expectedSpeakers;
    std::optional<MicrophoneSelection> microphone;
    std::vector<std::string> locales;  // locale identifiers; the first is transcribed live
    std::optional<ScreenCaptureTarget> screen;
    bool nameIsDefault = false;

    bool operator==(const MeetingStartSettings&) const = default;
};

}  // namespace auren
