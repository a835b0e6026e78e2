#pragma once

#include <string>
#include <vector>

#include "AurenCore/AurenJSON.hpp"
#include "AurenCore/ClusterSummary.hpp"
#include "AurenCore/DiarizationSegment.hpp"
#include "AurenCore/TrackPolicy.hpp"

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

void to_json(json& j, const TrackDiarization& value);
void fromJSON(const JSONReader& reader, TrackDiarization& value);

}  // namespace auren
