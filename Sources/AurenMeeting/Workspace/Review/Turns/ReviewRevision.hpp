#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// What the review window showed when the user began a choice. The window
// hands it back with a split or a word edit, so that the review can tell
// whether the words or the labels changed meanwhile.
struct ReviewRevision {
    std::int64_t moves = 0;       // how many of the review's word moves the shown words contain
    std::int64_t wordsEpoch = 0;  // the review's words epoch
    std::optional<std::string> runID{};  // the labelling run of the shown speakers

    bool operator==(const ReviewRevision&) const = default;
};

}  // namespace auren
