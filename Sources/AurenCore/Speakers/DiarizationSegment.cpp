/*
 * Defines JSON writing and reading for one stretch of cluster speech, both from the same field
 * list.
 */
#include "AurenCore/Speakers/DiarizationSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto diarizationSegmentFields =
    AUREN_JSON_FIELDS(DiarizationSegment, track, clusterID, start, end, overlapCount, quality);

AUREN_JSON_TREE_FUNCTIONS(DiarizationSegment, diarizationSegmentFields)

}  // namespace auren
