/*
 * Gives a phrase its identity string and finds the single phrase a selection or caret touches,
 * giving none when the choice is ambiguous.
 */
#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"

#include <algorithm>

namespace auren {

std::string LiveEditTarget::key() const {
    return hint.segmentID + "#" + std::to_string(hint.firstWord) + "-" + std::to_string(hint.endWord);
}

const LiveEditTarget* LiveEditTarget::only(LiveTextRange range, const std::vector<LiveEditTarget>& targets) {
    const LiveEditTarget* found = nullptr;
    for (const LiveEditTarget& target : targets) {
        // Ends are exclusive: with phrases at 0-5 and 5-9, a caret at 5 touches only the second
        // and a selection 3-5 only the first.
        const bool touches =
            range.empty()
                ? target.range.location <= range.location && range.location < target.range.end()
                : std::max(range.location, target.range.location) < std::min(range.end(), target.range.end());
        if (!touches) continue;
        if (found != nullptr) return nullptr;
        found = &target;
    }
    return found;
}

}  // namespace auren
