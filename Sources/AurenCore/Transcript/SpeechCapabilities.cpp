#include "AurenCore/Transcript/SpeechCapabilities.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeechCapabilities& value) {
    j = json::object();
    j["backend"] = value.backend;
    j["isAvailable"] = value.isAvailable;
    j["supportedLocales"] = value.supportedLocales;
    j["installedLocales"] = value.installedLocales;
}

void fromJSON(const JSONReader& reader, SpeechCapabilities& value) {
    value.backend = reader.required<SpeechBackend>("backend");
    value.isAvailable = reader.required<bool>("isAvailable");
    value.supportedLocales = reader.required<std::vector<std::string>>("supportedLocales");
    value.installedLocales = reader.required<std::vector<std::string>>("installedLocales");
}

}  // namespace auren
