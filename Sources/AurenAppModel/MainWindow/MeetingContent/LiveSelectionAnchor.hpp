#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveTextRange.hpp"

namespace auren {

// Where a selection lies inside one phrase, so that it lands on the same
// words after the text is rendered again: the phrase's key, the selection's
// offset from the phrase's start and its length (UTF-16 units).
struct LiveSelectionAnchor {
    std::string key;
    int offset = 0;
    int length = 0;

    // The anchor of `selected` when it touches exactly one phrase: the part
    // of the selection inside that phrase, or the caret itself; none
    // otherwise.
    static std::optional<LiveSelectionAnchor> of(LiveTextRange selected, const std::vector<LiveEditTarget>& targets);

    // The same place in the first phrase with the same key, the offset
    // kept inside the phrase and the length cut at its end; none when no
    // phrase has the key or it is empty.
    std::optional<LiveTextRange> range(const std::vector<LiveEditTarget>& targets) const;

    bool operator==(const LiveSelectionAnchor&) const = default;
};

}  // namespace auren
