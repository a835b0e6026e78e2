#include "AurenCore/Transcript/SpeechCapabilities.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speechCapabilitiesFields =
    AUREN_JSON_FIELDS(SpeechCapabilities, backend, isAvailable, supportedLocales, installedLocales);

void to_json(json& j, const SpeechCapabilities& value) { JSONFields::encode(j, value, speechCapabilitiesFields); }

void fromJSON(const JSONReader& reader, SpeechCapabilities& out) {
    JSONFields::decode(reader, out, speechCapabilitiesFields);
}

}  // namespace auren
