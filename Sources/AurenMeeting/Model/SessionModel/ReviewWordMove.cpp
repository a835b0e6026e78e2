/*
 * Carries word positions across one edit of a segment by comparing each position with the replaced
 * range.
 */
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"

#include <algorithm>

namespace auren {

ReviewWordMove ReviewWordMove::inverse() const { return ReviewWordMove{segmentID, replacement, replaced}; }

ReviewWordMove::Mapped ReviewWordMove::map(const WordRef& ref) const {
    if (ref.segmentID != segmentID || ref.word < replaced.lowerBound) return Mapped{ref, false};
    if (ref.word < replaced.upperBound) {
        // Without the floor of 0, an empty replacement would give offset -1.
        const std::int64_t lastOffset = std::max<std::int64_t>(replacement.count() - 1, 0);
        return Mapped{WordRef{segmentID, replacement.lowerBound + std::min(ref.word - replaced.lowerBound, lastOffset)},
                      true};
    }
    // Replacing [3,5) with [3,6) moves word 5 to 5 + 3 - 2 = 6.
    return Mapped{WordRef{segmentID, ref.word + replacement.count() - replaced.count()}, false};
}

}  // namespace auren
