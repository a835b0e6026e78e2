#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/InputDevices.hpp"

namespace auren {

// One snapshot of everything the New Meeting Recording panel shows, asked of
// its owner at every refresh.
struct MeetingStartEnvironment {
    // The built-in microphone and the default input; the panel uses the
    // default input.
    InputDevices devices;
    // Free bytes of the volume holding the sessions folder; none when it
    // could not be read.
    std::optional<std::int64_t> freeBytes;
    // The speaker-label models: "verified", "notInstalled", "damaged",
    // "unavailable", "unknown"; none before the first check.
    std::optional<std::string> speakerModels;
    // A check of the speaker-label models runs.
    bool checking = false;
    // The progress text of a running speaker-model install.
    std::optional<std::string> installProgress;
    // The message of the last failed speaker-model install.
    std::optional<std::string> installError;
    // The user's setting to record the computer's audio too.
    bool recordSystemAudio = true;
    // The computer's audio can be recorded (the default output has a
    // monitor source).
    bool systemAudioAllowed = false;
    // New meetings start with screen capture on.
    bool screenCaptureDefault = false;
    // The languages offered for meetings, in groups.
    std::vector<std::vector<std::string>> languages;
    // The last status of each checked locale's speech model: "installed",
    // "supported", "downloading", "unsupported", "unknown".
    std::map<std::string, std::string> speechModels;
    // The locale whose speech model is being installed.
    std::optional<std::string> speechInstalling;
    // The message of the last failed install, per locale.
    std::map<std::string, std::string> speechInstallErrors;

    bool operator==(const MeetingStartEnvironment&) const = default;

    // What the panel shows without an owner: no devices, free space and
    // speaker models unknown, the computer's audio wanted but not allowed,
    // no languages, nothing installing.
    static MeetingStartEnvironment unknown() { return {}; }
};

}  // namespace auren
