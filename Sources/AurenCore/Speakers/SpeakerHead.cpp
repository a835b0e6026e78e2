#include "AurenCore/Speakers/SpeakerHead.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerHeadFields = AUREN_JSON_FIELDS(SpeakerHead, schemaVersion, runID, updatedAt);

void to_json(json& j, const SpeakerHead& value) { JSONFields::encode(j, value, speakerHeadFields); }

void fromJSON(const JSONReader& reader, SpeakerHead& out) { JSONFields::decode(reader, out, speakerHeadFields); }

}  // namespace auren
