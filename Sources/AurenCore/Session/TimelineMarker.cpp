/*
 * Names the members of a timeline marker once, as the basis of its JSON functions.
 */
#include "AurenCore/Session/TimelineMarker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto timelineMarkerFields = AUREN_JSON_FIELDS(TimelineMarker, at, label);

AUREN_JSON_TREE_FUNCTIONS(TimelineMarker, timelineMarkerFields)

}  // namespace auren
