#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"

namespace auren {

// One turn of a diarization run: the words of one speaker between changes of
// speaker or long pauses. Identified by `id` ("T1", "T2", ... when built).
struct SpeakerTurn {
    std::string id;
    std::string track;
    double start = 0;
    double end = 0;
    std::optional<std::string> speakerID;
    std::optional<std::string> clusterID;  // absent for a turn attributed by its channel
    std::vector<WordSpan> spans;
    bool overlap = false;
    std::vector<std::string> otherClusters;  // sorted, no repeats
    double assignmentScore = 0;
    WordTimingQuality timing = WordTimingQuality::measured;

    bool operator==(const SpeakerTurn&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerTurn& value);
void fromJSON(const JSONReader& reader, SpeakerTurn& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, SpeakerTurn& value);

}  // namespace auren
