#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The total speech of one cluster: the length of the union of its segments.
struct ClusterSummary {
    std::string clusterID;
    std::string track;
    double speechSeconds = 0;

    bool operator==(const ClusterSummary&) const = default;
};

void to_json(nlohmann::json& j, const ClusterSummary& value);
void fromJSON(const JSONReader& reader, ClusterSummary& value);

}  // namespace auren
