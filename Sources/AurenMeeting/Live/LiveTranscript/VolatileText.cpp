/*
 * New or revised segments enter `entries` through addVolatile, and final moves the ones it
 * overlaps into `confirmed` under the final segment's id. They stay there until journaled drops
 * them, so segments, which merges both lists, keeps showing the old text in between. endSession
 * clears what a session left in `entries` alone.
 */
#include "AurenMeeting/Live/LiveTranscript/VolatileText.hpp"

#include <algorithm>

namespace auren {

namespace {

// The equal-start test matters for empty segments: 2 to 2 against 2 to 5 fails b.start < a.end (2
// < 2), yet still matches.
bool overlap(const TranscriptSegment& a, const TranscriptSegment& b) {
    return (a.start < b.end && b.start < a.end) || a.start == b.start;
}

void sortByStart(std::vector<VolatileText::Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.segment.start < b.segment.start; });
}

}  // namespace

std::vector<TranscriptSegment> VolatileText::segments() const {
    std::vector<Entry> all = entries;
    for (const auto& [id, replaced] : confirmed) all.insert(all.end(), replaced.begin(), replaced.end());
    sortByStart(all);
    std::vector<TranscriptSegment> result;
    result.reserve(all.size());
    for (auto& entry : all) result.push_back(std::move(entry.segment));
    return result;
}

bool VolatileText::addVolatile(const TranscriptSegment& segment, std::int64_t session) {
    // Comparing with a copy makes re-adding an identical entry report false, although it was
    // removed and inserted again.
    const std::vector<Entry> before = entries;
    removeOverlapping(segment);
    entries.push_back(Entry{session, segment});
    sortByStart(entries);
    return entries != before;
}

void VolatileText::final(const TranscriptSegment& segment) {
    std::vector<Entry> replaced;
    std::vector<Entry> kept;
    for (auto& entry : entries) {
        (overlap(entry.segment, segment) ? replaced : kept).push_back(std::move(entry));
    }
    entries = std::move(kept);
    // Returning before confirmed[segment.id] avoids creating an empty list, for which journaled
    // would report true.
    if (replaced.empty()) return;
    auto& list = confirmed[segment.id];
    list.insert(list.end(), std::make_move_iterator(replaced.begin()), std::make_move_iterator(replaced.end()));
}

bool VolatileText::journaled(const std::string& id) {
    return confirmed.erase(id) > 0;
}

bool VolatileText::endSession(std::int64_t session) {
    return std::erase_if(entries, [&](const Entry& entry) { return entry.session == session; }) > 0;
}

void VolatileText::removeOverlapping(const TranscriptSegment& segment) {
    std::erase_if(entries, [&](const Entry& entry) { return overlap(entry.segment, segment); });
}

}  // namespace auren
