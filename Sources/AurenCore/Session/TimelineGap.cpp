#include "AurenCore/Session/TimelineGap.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TimelineGap& value) {
    j = json::object();
    AurenJSON::encodeIfPresent(j, "track", value.track);
    j["start"] = value.start;
    j["end"] = value.end;
    j["reason"] = value.reason;
}

void fromJSON(const JSONReader& reader, TimelineGap& value) {
    value.track = reader.optional<std::string>("track");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.reason = reader.required<GapReason>("reason");
}

}  // namespace auren
