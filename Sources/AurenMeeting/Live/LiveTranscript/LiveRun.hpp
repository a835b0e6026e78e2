#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// One stretch of text of a live display paragraph. A final run (from a
// finalized segment) carries the segment id, the effective word range
// [firstWord, endWord) and the times of the words it shows: what a live
// correction records to address them. A volatile run carries none of them.
struct LiveRun {
    std::string text;
    bool isFinal = false;
    std::optional<std::string> segmentID{};
    std::optional<std::int64_t> firstWord{};
    std::optional<std::int64_t> endWord{};
    std::optional<double> start{};
    std::optional<double> end{};
    std::optional<std::string> speakerName{};  // the name typed for these words

    bool operator==(const LiveRun&) const = default;
};

}  // namespace auren
