#include "AurenCore/Session/TimelineMarker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TimelineMarker& value) {
    j = json::object();
    j["at"] = value.at;
    AurenJSON::encodeIfPresent(j, "label", value.label);
}

void fromJSON(const JSONReader& reader, TimelineMarker& value) {
    value.at = reader.required<double>("at");
    value.label = reader.optional<std::string>("label");
}

}  // namespace auren
