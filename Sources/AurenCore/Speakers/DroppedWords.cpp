#include "AurenCore/Speakers/DroppedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto droppedWordsFields = AUREN_JSON_FIELDS(DroppedWords, spans, reason);

void to_json(json& j, const DroppedWords& value) { JSONFields::encode(j, value, droppedWordsFields); }

void fromJSON(const JSONReader& reader, DroppedWords& out) { JSONFields::decode(reader, out, droppedWordsFields); }

}  // namespace auren
