#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace auren {

// The speaker block being built while the turns of an export are walked.
struct OpenBlock {
    std::string key;  // the group key
    std::string label;
    double start = 0;      // the first turn's start, as stored
    double lastStart = 0;  // the start of the turn added last, NaN taken as +inf
    double end = 0;        // the latest end so far; only for the merging test
    std::vector<std::string> turnIDs;
    std::vector<std::string_view> texts;  // the turns' own texts, which outlive the block
    std::vector<std::string> others;  // other speaker ids, in order of first appearance

    bool operator==(const OpenBlock&) const = default;
};

}  // namespace auren
