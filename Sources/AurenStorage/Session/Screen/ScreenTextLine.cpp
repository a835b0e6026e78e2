#include "AurenStorage/Session/Screen/ScreenTextLine.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto screenTextLineFields = AUREN_JSON_FIELDS(ScreenTextLine, text, x, y, width, height, confidence);

void to_json(json& j, const ScreenTextLine& value) { JSONFields::encode(j, value, screenTextLineFields); }

void fromJSON(const JSONReader& reader, ScreenTextLine& out) { JSONFields::decode(reader, out, screenTextLineFields); }

}  // namespace auren
