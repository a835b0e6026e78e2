#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/ClusterSummary.hpp"
#include "AurenCore/Speakers/DiarizationSegment.hpp"
#include "AurenCore/Speakers/TrackPolicy.hpp"

namespace auren {

// What speaker labelling decided for one track and what the engine found on
// it. Segments and clusters are empty unless the policy is `diarized`.
struct TrackDiarization {
    std::string track;
    TrackPolicy policy;
    std::vector<DiarizationSegment> segments;  // by start, clusterID, end
    std::vector<ClusterSummary> clusters;      // by clusterID

    bool operator==(const TrackDiarization&) const = default;
};

void to_json(nlohmann::json& j, const TrackDiarization& value);
void fromJSON(const JSONReader& reader, TrackDiarization& value);

}  // namespace auren
