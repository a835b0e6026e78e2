#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"

namespace auren {

// One turn while the edit journal is replayed (SpeakerProjection::TurnState).
struct ProjectionTurnState {
    std::string id;
    std::string track;
    double start = 0;
    double end = 0;
    std::optional<std::string> speakerID;         // the current speaker
    std::optional<std::string> machineSpeakerID;  // the run's speaker; never changes
    std::optional<std::string> clusterID;
    std::vector<WordSpan> spans;
    bool overlap = false;
    std::vector<std::string> otherClusters;
    double assignmentScore = 0;
    WordTimingQuality timing = WordTimingQuality::measured;
    bool modified = false;  // set by a split
    bool excluded = false;  // kept out of voice samples

    bool operator==(const ProjectionTurnState&) const = default;
};

}  // namespace auren
