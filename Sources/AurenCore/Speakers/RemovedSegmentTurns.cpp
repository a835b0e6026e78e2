/*
 * Codes the removal record of a segment as JSON, with reader and writer sharing one field list.
 */
#include "AurenCore/Speakers/RemovedSegmentTurns.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto removedSegmentTurnsFields = AUREN_JSON_FIELDS(RemovedSegmentTurns, segmentID, turnIDs, before);

AUREN_JSON_TREE_FUNCTIONS(RemovedSegmentTurns, removedSegmentTurnsFields)

}  // namespace auren
