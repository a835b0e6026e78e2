#include "AurenCore/Speakers/RemovedSegmentTurns.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const RemovedSegmentTurns& value) {
    j = json::object();
    j["segmentID"] = value.segmentID;
    j["turnIDs"] = value.turnIDs;
    AurenJSON::encodeIfPresent(j, "before", value.before);
}

void fromJSON(const JSONReader& reader, RemovedSegmentTurns& value) {
    value.segmentID = reader.required<std::string>("segmentID");
    value.turnIDs = reader.required<std::vector<std::string>>("turnIDs");
    value.before = reader.optional<std::vector<SpeakerTurnTimes>>("before");
}

}  // namespace auren
