/*
 * Names the members of a cluster's speech total once, as the basis of its JSON functions.
 */
#include "AurenCore/Speakers/ClusterSummary.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto clusterSummaryFields = AUREN_JSON_FIELDS(ClusterSummary, clusterID, track, speechSeconds);

AUREN_JSON_TREE_FUNCTIONS(ClusterSummary, clusterSummaryFields)

}  // namespace auren
