#include "AurenCore/Speakers/RemovedSegmentTurns.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto removedSegmentTurnsFields = AUREN_JSON_FIELDS(RemovedSegmentTurns, segmentID, turnIDs, before);

void to_json(json& j, const RemovedSegmentTurns& value) { JSONFields::encode(j, value, removedSegmentTurnsFields); }

void fromJSON(const JSONReader& reader, RemovedSegmentTurns& out) {
    JSONFields::decode(reader, out, removedSegmentTurnsFields);
}

}  // namespace auren
