#include "AurenCore/Speakers/WordRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto wordRefFields = AUREN_JSON_FIELDS(WordRef, segmentID, word);

void to_json(json& j, const WordRef& value) { JSONFields::encode(j, value, wordRefFields); }

void fromJSON(const JSONReader& reader, WordRef& out) { JSONFields::decode(reader, out, wordRefFields); }

}  // namespace auren
