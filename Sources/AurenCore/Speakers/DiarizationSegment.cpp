#include "AurenCore/Speakers/DiarizationSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const DiarizationSegment& value) {
    j = json::object();
    j["track"] = value.track;
    j["clusterID"] = value.clusterID;
    j["start"] = value.start;
    j["end"] = value.end;
    j["overlapCount"] = value.overlapCount;
    AurenJSON::encodeIfPresent(j, "quality", value.quality);
}

void fromJSON(const JSONReader& reader, DiarizationSegment& value) {
    value.track = reader.required<std::string>("track");
    value.clusterID = reader.required<std::string>("clusterID");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.overlapCount = reader.required<std::int64_t>("overlapCount");
    value.quality = reader.optional<double>("quality");
}

}  // namespace auren
