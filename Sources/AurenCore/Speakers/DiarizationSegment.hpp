#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One stretch of speech of one cluster, on the session's time line.
struct DiarizationSegment {
    std::string track;
    std::string clusterID;  // "<track>:<engine label>"
    double start = 0;
    double end = 0;
    std::int64_t overlapCount = 0;  // other clusters of the track speaking at the same time
    std::optional<double> quality;

    bool operator==(const DiarizationSegment&) const = default;
};

void to_json(nlohmann::json& j, const DiarizationSegment& value);
void fromJSON(const JSONReader& reader, DiarizationSegment& value);

}  // namespace auren
