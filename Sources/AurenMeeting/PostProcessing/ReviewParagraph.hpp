#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// Consecutive turns of one speaker that read as one block; never empty.
struct ReviewParagraph {
    std::vector<ProjectedTurn> turns;

    // The first turn's ID, which is also the paragraph's identity.
    const std::string& id() const { return turns.front().id; }
    double start() const { return turns.front().start; }
    // The largest end of its turns.
    double end() const {
        double furthest = turns.front().end;
        for (const ProjectedTurn& turn : turns) furthest = std::max(furthest, turn.end);
        return furthest;
    }
    const std::optional<std::string>& speakerID() const { return turns.front().speakerID; }

    bool operator==(const ReviewParagraph&) const = default;
};

}  // namespace auren
