#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditRules.hpp"

#include <algorithm>
#include <optional>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

std::string ReviewWordEditRules::typed(const TranscriptWordEdit::Request& request) {
    if (request.restoresRemoved) return "(restore of deleted words, segment " + request.segmentID + ")";
    std::string text;
    for (const auto& word : Graphemes::splitAtWhitespace(request.text)) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

HalfOpenRange ReviewWordEditRules::takingInMarks(const std::vector<std::int64_t>& words, const TranscriptSegment& segment) {
    if (words.empty()) return {0, 0};
    const auto [smallest, largest] = std::minmax_element(words.begin(), words.end());
    std::int64_t lo = *smallest;
    std::int64_t hi = *largest + 1;
    if (!segment.fixes) return {lo, hi};
    const auto count = static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment));
    std::vector<const TranscriptWordFix*> valid;
    for (const TranscriptWordFix& fix : *segment.fixes) {
        if (TranscriptWordEdit::isSound(fix, count)) valid.push_back(&fix);
    }
    // Widening over one fix can reach into another already passed, so passes repeat until none
    // widens. Word 5 with fixes 2..<4 and 3..<6, in that order: the first pass gives 3..<6, the
    // second 2..<6. The range only grows and stops at the outermost fix, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (const TranscriptWordFix* fix : valid) {
            if (fix->end <= lo || fix->first >= hi) continue;
            if (fix->first < lo || fix->end > hi) {
                lo = std::min(lo, fix->first);
                hi = std::max(hi, fix->end);
                changed = true;
            }
        }
    }
    return {lo, hi};
}

std::string ReviewWordEditRules::placeholder(const TranscriptSegment& segment, std::int64_t first, std::int64_t end) {
    const std::optional<std::string> shown = TranscriptWordEdit::shownText(segment, first, end);
    return TranscriptWordEdit::cleaned(shown.value_or("")) == "x" ? "y" : "x";
}

}  // namespace auren
