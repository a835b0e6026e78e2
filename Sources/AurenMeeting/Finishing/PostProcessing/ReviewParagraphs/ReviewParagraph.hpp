#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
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

    // Its turns' IDs, in order.
    std::vector<std::string> turnIDs() const {
        std::vector<std::string> ids;
        ids.reserve(turns.size());
        for (const ProjectedTurn& turn : turns) ids.push_back(turn.id);
        return ids;
    }
    // Whether any turn's speaker is doubtful.
    bool uncertain() const {
        return std::any_of(turns.begin(), turns.end(), [](const ProjectedTurn& turn) { return turn.uncertain; });
    }
    // Whether another speaker talks during any of its turns.
    bool overlap() const {
        return std::any_of(turns.begin(), turns.end(), [](const ProjectedTurn& turn) { return turn.overlap; });
    }
    // The word spans of all its turns, in turn order.
    std::vector<WordSpan> spans() const {
        std::vector<WordSpan> all;
        for (const ProjectedTurn& turn : turns) all.insert(all.end(), turn.spans.begin(), turn.spans.end());
        return all;
    }
    bool contains(std::string_view turnID) const {
        return std::any_of(turns.begin(), turns.end(), [&](const ProjectedTurn& turn) { return turn.id == turnID; });
    }

    bool operator==(const ReviewParagraph&) const = default;
};

}  // namespace auren
