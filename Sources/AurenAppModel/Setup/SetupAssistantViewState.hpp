#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Setup/SetupAssistantFacts.hpp"
#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"

namespace auren {

// Everything the setup assistant's window shows, as one value: the app
// builds a fresh one for every refresh and the page is derived from it alone.
struct SetupAssistantViewState {
    SetupAssistantFlow flow;
    SetupAssistantFacts facts;
    // The check pass shown after the app reopened.
    bool verify = false;
    // The dictation locale's identifier and its name for people to read.
    std::string locale;
    std::string language;
    // The locales the language pop-up offers, grouped by language.
    std::vector<std::vector<std::string>> localeGroups;
    bool localeChangeable = true;
    // The hold-to-talk key's name ("Right Alt", "Control–Alt–Space").
    std::string shortcutTitle;
    // The speaker-model download's progress or error; none without one.
    std::optional<std::string> speakerModelsDetail;

    bool operator==(const SetupAssistantViewState&) const = default;
};

}  // namespace auren
