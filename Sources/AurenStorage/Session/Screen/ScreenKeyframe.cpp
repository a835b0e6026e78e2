#include "AurenStorage/Session/Screen/ScreenKeyframe.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto screenKeyframeFields = AUREN_JSON_FIELDS(ScreenKeyframe, id, start, end, lines, display, bytes);

void to_json(json& j, const ScreenKeyframe& value) { JSONFields::encode(j, value, screenKeyframeFields); }

void fromJSON(const JSONReader& reader, ScreenKeyframe& out) { JSONFields::decode(reader, out, screenKeyframeFields); }

}  // namespace auren
