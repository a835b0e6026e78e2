#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

// The answer to an edit of a running meeting's live transcript: the rules
// it taught, the rules the meeting's live corrections own and those they
// displaced (the three present together, or none of them), why nothing
// could be learned, and the undo of the change to the corrections list.
struct LiveTextLearning {
    std::optional<std::vector<Correction>> learned;
    std::optional<std::vector<Correction>> owned;
    std::optional<std::vector<Correction>> displaced;
    std::optional<std::string> problem;
    // Undoes this learning; true when the undo was saved.
    std::function<bool()> rollback;
};

}  // namespace auren
