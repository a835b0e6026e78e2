#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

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
    if (const auto found = values.find("check"); found != values.end()) settings.checked = found->second != "off";
    if (const auto found = values.find("spokenForm"); found != values.end()) settings.spokenForm = found->second == "on";
    return settings;
}

void to_json(nlohmann::json& j, const NaturalRenderSettings& value) {
    j = nlohmann::json::object();
    AurenJSON::encodeIfPresent(j, "fallbackVoice", value.fallbackVoice);
    j["checked"] = value.checked;
    j["spokenForm"] = value.spokenForm;
}

void fromJSON(const JSONReader& reader, NaturalRenderSettings& value) {
    value.fallbackVoice = reader.optional<std::string>("fallbackVoice");
    value.checked = reader.required<bool>("checked");
    value.spokenForm = reader.required<bool>("spokenForm");
}

}  // namespace auren
