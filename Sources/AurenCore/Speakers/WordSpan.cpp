#include "AurenCore/Speakers/WordSpan.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

using nlohmann::json;

constexpr auto wordSpanFields = AUREN_JSON_FIELDS(WordSpan, segmentID, first, end);

void to_json(json& j, const WordSpan& value) { JSONFields::encode(j, value, wordSpanFields); }

void fromJSON(const JSONReader& reader, WordSpan& out) { JSONFields::decode(reader, out, wordSpanFields); }

void readJSONMembers(JSONMembers& members, WordSpan& value) { JSONFields::offer(members, value, wordSpanFields); }

}  // namespace auren
