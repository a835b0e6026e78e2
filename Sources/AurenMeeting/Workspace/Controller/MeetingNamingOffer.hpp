#pragma once

#include <string>

namespace auren {

// The standing offer to name the speakers of a meeting: the meeting, its
// `name` field (not its display title) and the labelling run whose labels
// are on offer. Two offers are equal when all three are.
struct MeetingNamingOffer {
    std::string sessionID;
    std::string name;
    std::string runID;
    bool operator==(const MeetingNamingOffer&) const = default;
};

}  // namespace auren
