/*
 * Ties the four statistics fields to their JSON keys through one field list shared by writing and
 * reading.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummaryStats.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto meetingSummaryStatsFields = AUREN_JSON_FIELDS(MeetingSummaryStats, parts, calls, skippedParts, seconds);

AUREN_JSON_TREE_FUNCTIONS(MeetingSummaryStats, meetingSummaryStatsFields)

}  // namespace auren
