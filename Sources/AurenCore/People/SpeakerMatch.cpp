#include "AurenCore/People/SpeakerMatch.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerMatchFields = AUREN_JSON_FIELDS(SpeakerMatch, speakerID, profileID, profileName, distance, tier);

void to_json(json& j, const SpeakerMatch& value) { JSONFields::encode(j, value, speakerMatchFields); }

void fromJSON(const JSONReader& reader, SpeakerMatch& out) { JSONFields::decode(reader, out, speakerMatchFields); }

}  // namespace auren
