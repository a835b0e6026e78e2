/*
 * Folds recognizer updates into a finalized and a provisional list. An update is checked against
 * the finalized segments first, then clears the provisional ones in its way, and last joins one of
 * the lists by start time. New lists are built on the side and moved in at the end, so a throw
 * leaves both members untouched.
 */
#include "AurenCore/Transcript/TranscriptReducer.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/WhitespaceEdges.hpp"

namespace auren {

namespace {

// Each starts before the other ends; segments that only touch do not.
bool overlapOrShareRange(const TranscriptSegment& a, const TranscriptSegment& b) {
    // Strict comparisons let neighbours touch: 1 to 2 and 2 to 3 don't overlap. Two segments both
    // from 3 to 3 don't either, so equal ranges are tested separately.
    const bool overlap = a.start < b.end && b.start < a.end;
    return overlap || (a.start == b.start && a.end == b.end);
}

// Into a list sorted by start, after every segment that starts no later, so
// that equal starts keep their order of arrival.
void insertByStart(std::vector<TranscriptSegment>& segments, const TranscriptSegment& segment) {
    assert(std::is_sorted(segments.begin(), segments.end(),
                          [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; }) &&
           "the list is sorted by start");
    // The binary search needs the sorted order asserted above. With starts 1, 2, 2 and 5, a new 2
    // goes in just before the 5.
    const auto after = std::upper_bound(segments.begin(), segments.end(), segment.start,
                                        [](double start, const TranscriptSegment& kept) { return start < kept.start; });
    segments.insert(after, segment);
}

}  // namespace

void TranscriptReducer::apply(const TranscriptUpdate& update) {
    const TranscriptSegment& segment = update.segment;
    if (!std::isfinite(segment.start) || !std::isfinite(segment.end) || segment.start < 0 ||
        segment.start > segment.end) {
        throw AurenError::invalidInput("Recognition produced an invalid time range.");
    }
    // Has to come before the overlap test: a repeat shares its range with the finalized segment
    // and would otherwise throw.
    if (std::find(finalized_.begin(), finalized_.end(), segment) != finalized_.end()) return;
    const bool overFinalized = std::any_of(finalized_.begin(), finalized_.end(), [&](const TranscriptSegment& kept) {
        return overlapOrShareRange(kept, segment);
    });
    if (overFinalized) throw AurenError::invalidInput("Recognition attempted to replace finalized audio.");

    // Built aside, so that nothing changes unless every step succeeds.
    std::vector<TranscriptSegment> provisional;
    std::copy_if(provisional_.begin(), provisional_.end(), std::back_inserter(provisional),
                 [&](const TranscriptSegment& kept) { return !overlapOrShareRange(kept, segment); });
    if (!update.isFinal) {
        insertByStart(provisional, segment);
        provisional_ = std::move(provisional);
        return;
    }
    // A blank final result still clears the provisional segments it covers, but adds nothing
    // itself.
    if (WhitespaceEdges::of(segment.text).core.empty()) {
        provisional_ = std::move(provisional);
        return;
    }
    std::vector<TranscriptSegment> finalized = finalized_;
    insertByStart(finalized, segment);
    // Everything that can throw is done by now; moving the vectors in can't fail, so the two lists
    // change together.
    finalized_ = std::move(finalized);
    provisional_ = std::move(provisional);
}

}  // namespace auren
