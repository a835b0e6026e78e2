#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"

namespace auren {

// The turns that held words a word edit removed from one transcript segment,
// with their timing as it was before the removal.
struct RemovedSegmentTurns {
    std::string segmentID;
    std::vector<std::string> turnIDs;
    std::optional<std::vector<SpeakerTurnTimes>> before;

    bool operator==(const RemovedSegmentTurns&) const = default;
};

void to_json(nlohmann::json& j, const RemovedSegmentTurns& value);
void fromJSON(const JSONReader& reader, RemovedSegmentTurns& value);

}  // namespace auren
