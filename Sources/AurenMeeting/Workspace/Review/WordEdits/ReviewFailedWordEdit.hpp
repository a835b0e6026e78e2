#pragma once

#include <string>

namespace auren {

// A word edit the window handed over at closing that could not be queued,
// or one that failed: what was typed (white-space runs made single spaces)
// and why.
struct ReviewFailedWordEdit {
    std::string typed;
    std::string reason;
    bool operator==(const ReviewFailedWordEdit&) const = default;
};

}  // namespace auren
