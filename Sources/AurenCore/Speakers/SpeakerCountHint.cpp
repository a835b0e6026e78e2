#include "AurenCore/Speakers/SpeakerCountHint.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto speakerCountHintFields = AUREN_JSON_FIELDS(SpeakerCountHint, minimum, maximum, exactly);

void to_json(json& j, const SpeakerCountHint& value) { JSONFields::encode(j, value, speakerCountHintFields); }

void fromJSON(const JSONReader& reader, SpeakerCountHint& out) {
    JSONFields::decode(reader, out, speakerCountHintFields);
}

}  // namespace auren
