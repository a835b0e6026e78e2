#include "AurenCore/Session/TimelineMarker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto timelineMarkerFields = AUREN_JSON_FIELDS(TimelineMarker, at, label);

void to_json(json& j, const TimelineMarker& value) { JSONFields::encode(j, value, timelineMarkerFields); }

void fromJSON(const JSONReader& reader, TimelineMarker& out) { JSONFields::decode(reader, out, timelineMarkerFields); }

}  // namespace auren
