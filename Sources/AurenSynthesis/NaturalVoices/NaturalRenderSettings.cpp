/*
 * Converts the settings to a map of strings and back, starting from the defaults so that absent
 * keys keep them, and defines the JSON form from one table of fields.
 */
#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

std::map<std::string, std::string> NaturalRenderSettings::values() const {
    std::map<std::string, std::string> result{{"check", checked ? "on" : "off"}};
    if (fallbackVoice) result["fallbackVoice"] = *fallbackVoice;
    if (spokenForm) result["spokenForm"] = "on";
    return result;
}

NaturalRenderSettings NaturalRenderSettings::fromValues(const std::map<std::string, std::string>& values) {
    NaturalRenderSettings settings;
    if (const auto found = values.find("fallbackVoice"); found != values.end()) settings.fallbackVoice = found->second;
    // An unexpected value falls back to the default in both tests: "check" set to "yes" leaves
    // checking on, while "spokenForm" set to "yes" leaves it off.
    if (const auto found = values.find("check"); found != values.end()) settings.checked = found->second != "off";
    if (const auto found = values.find("spokenForm"); found != values.end()) settings.spokenForm = found->second == "on";
    return settings;
}

// The JSON key is "checked", unlike "check" in the string map, so the two forms are not
// interchangeable.
constexpr auto naturalRenderSettingsFields = AUREN_JSON_FIELDS(NaturalRenderSettings, fallbackVoice, checked, spokenForm);

AUREN_JSON_TREE_FUNCTIONS(NaturalRenderSettings, naturalRenderSettingsFields)

}  // namespace auren
