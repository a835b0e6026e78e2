#include "AurenCore/Speakers/TrackDiarization.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TrackDiarization& value) {
    j = json::object();
    j["track"] = value.track;
    j["policy"] = value.policy;
    j["segments"] = value.segments;
    j["clusters"] = value.clusters;
}

void fromJSON(const JSONReader& reader, TrackDiarization& value) {
    value.track = reader.required<std::string>("track");
    value.policy = reader.required<TrackPolicy>("policy");
    value.segments = reader.required<std::vector<DiarizationSegment>>("segments");
    value.clusters = reader.required<std::vector<ClusterSummary>>("clusters");
}

}  // namespace auren
