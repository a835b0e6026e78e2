#pragma once

#include <optional>
#include <string>

namespace auren {

// What the app found when the setup assistant last looked, probed afresh on
// every refresh of its window.
struct SetupAssistantFacts {
    // The microphone permission: "authorized", "notDetermined", "denied",
    // "restricted" or "unknown".
    std::string microphone = "unknown";
    bool accessibility = false;
    // Whether a dictation language is chosen or can be derived.
    bool languageKnown = false;
    // The speech model status of the dictation language ("installed",
    // "supported", "downloading", "unsupported", "unknown"); absent until a
    // check has reported.
    std::optional<std::string> speechModel;
    // A speech model install runs.
    bool installingSpeechModel = false;
    // The speaker models' status ("verified", "installing", "notInstalled",
    // "damaged", "unavailable"); absent until a check has reported.
    std::optional<std::string> speakerModels;
    // Whether the computer's audio may be recorded.
    bool systemAudio = false;
    // Whether the hold-to-talk key needs Input Monitoring here, and whether
    // it is granted.
    bool inputMonitoringNeeded = false;
    bool inputMonitoring = false;
    bool dictationEnabled = false;

    bool operator==(const SetupAssistantFacts&) const = default;
};

}  // namespace auren
