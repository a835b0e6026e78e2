#include "AurenCore/Speakers/ClusterSummary.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto clusterSummaryFields = AUREN_JSON_FIELDS(ClusterSummary, clusterID, track, speechSeconds);

void to_json(json& j, const ClusterSummary& value) { JSONFields::encode(j, value, clusterSummaryFields); }

void fromJSON(const JSONReader& reader, ClusterSummary& out) { JSONFields::decode(reader, out, clusterSummaryFields); }

}  // namespace auren
