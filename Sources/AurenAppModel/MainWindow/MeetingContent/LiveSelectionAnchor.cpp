/*
 * Turns a selection into a phrase key with a relative place, and back into a text range against
 * newer targets, so it follows a phrase that has moved.
 */
#include "AurenAppModel/MainWindow/MeetingContent/LiveSelectionAnchor.hpp"

#include <algorithm>

namespace auren {

std::optional<LiveSelectionAnchor> LiveSelectionAnchor::of(LiveTextRange selected,
                                                           const std::vector<LiveEditTarget>& targets) {
    const LiveEditTarget* target = LiveEditTarget::only(selected, targets);
    if (target == nullptr) return std::nullopt;
    if (selected.empty()) return LiveSelectionAnchor{target->key(), selected.location - target->range.location, 0};
    // Only the overlap is kept: for a phrase at 10-20 and a selection 5-14, the offset is 0 and
    // the length 4.
    const int start = std::max(selected.location, target->range.location);
    const int end = std::min(selected.end(), target->range.end());
    return LiveSelectionAnchor{target->key(), start - target->range.location, end - start};
}

std::optional<LiveTextRange> LiveSelectionAnchor::range(const std::vector<LiveEditTarget>& targets) const {
    const auto found =
        std::find_if(targets.begin(), targets.end(), [&](const LiveEditTarget& target) { return target.key() == key; });
    if (found == targets.end() || found->range.length <= 0) return std::nullopt;
    // If the phrase shrank to 3 units, offset 5 becomes 2 and length 4 is cut to 1.
    const int clamped = std::min(offset, found->range.length - 1);
    return LiveTextRange{found->range.location + clamped, std::min(length, found->range.length - clamped)};
}

}  // namespace auren
