#include "AurenCore/Speakers/ClusterSummary.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ClusterSummary& value) {
    j = json::object();
    j["clusterID"] = value.clusterID;
    j["track"] = value.track;
    j["speechSeconds"] = value.speechSeconds;
}

void fromJSON(const JSONReader& reader, ClusterSummary& value) {
    value.clusterID = reader.required<std::string>("clusterID");
    value.track = reader.required<std::string>("track");
    value.speechSeconds = reader.required<double>("speechSeconds");
}

}  // namespace auren
