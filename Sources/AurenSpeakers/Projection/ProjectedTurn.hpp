#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"
#include "AurenSpeakers/Projection/ShortInterjection.hpp"

namespace auren {

// One turn as every view of a meeting shows it, identified by `id`. Built
// with designated initialisers: {.id = "T1", .track = "mic", .start = 0, ...}.
struct ProjectedTurn {
    std::string id;
    std::string track;  // "mic" or "system"
    double start = 0;   // of the turn's shown words
    double end = 0;
    std::optional<std::string> speakerID;  // absent: no speaker
    std::optional<std::string> clusterID;  // the diarization cluster it came from
    std::vector<WordSpan> spans;
    bool overlap = false;  // others talk at the same time
    std::vector<std::string> otherClusters;
    double assignmentScore = 0;  // how well the words fit the cluster
    WordTimingQuality timing = WordTimingQuality::measured;
    bool reassigned = false;  // its speaker is not the diarizer's
    bool modified = false;    // made by a split
    bool excludedFromEnrollment = false;
    bool uncertain = false;                         // its speaker is doubtful
    bool cutByEcho = false;                         // some of its words were taken out as acoustic echo
    std::optional<ShortInterjection> interjection;  // set only among the shown turns

    bool operator==(const ProjectedTurn&) const = default;
};

}  // namespace auren
