#include "AurenCore/Speakers/SpeakerEdit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerEditFields =
    AUREN_JSON_FIELDS(SpeakerEdit, schemaVersion, id, baseRunID, at, source, action, expected, batchID);

void to_json(json& j, const SpeakerEdit& value) { JSONFields::encode(j, value, speakerEditFields); }

void fromJSON(const JSONReader& reader, SpeakerEdit& out) { JSONFields::decode(reader, out, speakerEditFields); }

}  // namespace auren
