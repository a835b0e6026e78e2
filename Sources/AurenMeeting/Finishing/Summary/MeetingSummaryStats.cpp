#include "AurenMeeting/Finishing/Summary/MeetingSummaryStats.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto meetingSummaryStatsFields = AUREN_JSON_FIELDS(MeetingSummaryStats, parts, calls, skippedParts, seconds);

void to_json(nlohmann::json& j, const MeetingSummaryStats& value) {
    JSONFields::encode(j, value, meetingSummaryStatsFields);
}

void fromJSON(const JSONReader& reader, MeetingSummaryStats& out) {
    JSONFields::decode(reader, out, meetingSummaryStatsFields);
}

}  // namespace auren
