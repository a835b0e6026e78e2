#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {

// One word of one track while it is being attributed to a speaker. `ref`,
// `track`, the times and `estimated` are fixed when the word is taken; the
// label, the covered time and the overlap clusters change as it is labelled
// and smoothed.
struct AlignedWord {
    WordRef ref;
    std::string track;
    double start = 0;
    double end = 0;  // never before start
    bool estimated = false;
    // The cluster (diarized track) or channel speaker (channel track).
    std::optional<std::string> label;
    // How much of the word the label's cluster covers; the whole word on a
    // channel track; 0 when the word was snapped to a nearby cluster.
    double coveredSeconds = 0;
    // Other clusters that cover a good share of the word, ascending.
    std::vector<std::string> overlapClusters;

    bool operator==(const AlignedWord&) const = default;
};

}  // namespace auren
