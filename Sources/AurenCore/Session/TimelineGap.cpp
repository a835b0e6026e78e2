#include "AurenCore/Session/TimelineGap.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto timelineGapFields = AUREN_JSON_FIELDS(TimelineGap, track, start, end, reason);

void to_json(json& j, const TimelineGap& value) { JSONFields::encode(j, value, timelineGapFields); }

void fromJSON(const JSONReader& reader, TimelineGap& out) { JSONFields::decode(reader, out, timelineGapFields); }

}  // namespace auren
