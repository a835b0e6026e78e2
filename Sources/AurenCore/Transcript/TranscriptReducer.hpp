#pragma once

#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Transcript/TranscriptUpdate.hpp"

namespace auren {

// One dictation's recognizer updates folded into what stands so far: the
// finalized segments, which never change again, and the provisional ones
// still in play, each list in order of start. No two segments of the lists
// overlap or have the same time range, and no finalized segment is blank.
class TranscriptReducer {
public:
    TranscriptReducer() = default;

    // Folds in one update. An exact repeat of a finalized segment is ignored.
    // Otherwise the provisional segments the update's segment overlaps or
    // shares its range with are dropped, and the segment joins the
    // provisional list, or the finalized one when the update is final and
    // its text is not blank. Throws AurenError::invalidInput, leaving the
    // reducer as it was, for a time range that is not finite with
    // 0 <= start <= end ("Recognition produced an invalid time range.") and
    // for a segment over finalized audio ("Recognition attempted to replace
    // finalized audio.").
    void apply(const TranscriptUpdate& update);

    const std::vector<TranscriptSegment>& finalized() const { return finalized_; }
    const std::vector<TranscriptSegment>& provisional() const { return provisional_; }

    bool operator==(const TranscriptReducer&) const = default;

private:
    std::vector<TranscriptSegment> finalized_;
    std::vector<TranscriptSegment> provisional_;
};

}  // namespace auren
