/*
 * Writes the stats to a JSON object and reads them back under the same keys, so a key changed in
 * one function must change in the other.
 */
#include "AurenMeeting/Summary/MeetingSummaryStats.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const MeetingSummaryStats& value) {
    // Drops whatever j held before.
    j = nlohmann::json::object();
    j["parts"] = value.parts;
    j["calls"] = value.calls;
    j["skippedParts"] = value.skippedParts;
    j["seconds"] = value.seconds;
}

void fromJSON(const JSONReader& reader, MeetingSummaryStats& value) {
    value.parts = reader.required<std::int64_t>("parts");
    value.calls = reader.required<std::int64_t>("calls");
    value.skippedParts = reader.required<std::int64_t>("skippedParts");
    value.seconds = reader.required<double>("seconds");
}

}  // namespace auren
