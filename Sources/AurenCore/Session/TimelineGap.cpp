/*
 * Names the members of a timeline gap once, as the basis of its JSON functions.
 */
#include "AurenCore/Session/TimelineGap.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto timelineGapFields = AUREN_JSON_FIELDS(TimelineGap, track, start, end, reason);

AUREN_JSON_TREE_FUNCTIONS(TimelineGap, timelineGapFields)

}  // namespace auren
