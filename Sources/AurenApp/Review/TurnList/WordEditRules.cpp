/*
 * Works out the selection growth, field geometry and word positions for the turn list's edit field
 * from its arguments alone, keeping no state between calls.
 */
#include "AurenApp/Review/TurnList/WordEditRules.hpp"

#include <algorithm>
#include <cstdlib>

namespace auren {

namespace WordEditRules {

Grown grow(const std::vector<ReviewWord>& words, const std::vector<std::size_t>& turnOf, std::size_t anchor,
           std::size_t target) {
    Grown grown{anchor, anchor, false};
    // An index out of range gives the anchor alone, with stopped left false.
    if (anchor >= words.size() || target >= words.size()) return grown;
    const auto turnAt = [&](std::size_t i) { return i < turnOf.size() ? turnOf[i] : static_cast<std::size_t>(-1); };
    const ReviewWord& start = words[anchor];
    std::size_t reached = anchor;
    while (reached != target) {
        const std::size_t next = target > reached ? reached + 1 : reached - 1;
        const ReviewWord& word = words[next];
        // The word number is compared with the word reached last, not with the anchor. For numbers
        // 4, 5, 7 in one segment, growing from the first to the third takes 5, stops at 7 and
        // returns 0 to 1 with stopped set.
        const bool joins = turnAt(next) == turnAt(anchor) && word.ref.segmentID == start.ref.segmentID &&
                           std::llabs(word.ref.word - words[reached].ref.word) == 1 && word.revertible;
        if (!joins) {
            grown.stopped = true;
            break;
        }
        reached = next;
    }
    grown.first = std::min(anchor, reached);
    grown.last = std::max(anchor, reached);
    return grown;
}

Frames frames(const QRectF& first, const QRectF& last, double textWidth, QPointF origin) {
    // Tops at most 1 apart count as the same line.
    const double right = std::abs(last.top() - first.top()) <= 1 ? last.right() : textWidth;
    const double wordsWidth = right - first.left();
    // With a text width of 400 and words from 100 to 160, the limits are 308 and 90 (60 + 28
    // raised to the minimum), so the field is 90 wide.
    const double width = std::min(std::max(textWidth - first.left() + 8, double(minimumFieldWidth)),
                                  std::max(wordsWidth + 28, double(minimumFieldWidth)));
    const QRectF field(origin.x() - 4, origin.y() - 3, width, first.height() + 6);
    // The extra 4 makes up for the field starting 4 left of the words, so this part ends where
    // they end.
    return Frames{field, QRectF(field.x(), field.y(), wordsWidth + 4, field.height())};
}

std::optional<std::size_t> locate(std::span<const WordRef> refs, const std::vector<ReviewWord>& words,
                                  const std::vector<std::string>& turnIDs, const std::optional<std::string>& turnID) {
    if (refs.empty()) return std::nullopt;
    std::optional<std::size_t> found;
    // Pass 0 accepts only the given turn and is skipped without one; pass 1 accepts any turn.
    for (int pass = turnID ? 0 : 1; pass < 2 && !found; ++pass) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].ref != refs.front()) continue;
            if (pass == 0 && (i >= turnIDs.size() || turnIDs[i] != *turnID)) continue;
            found = i;
            break;
        }
    }
    // Only the first match is tried: if the references do not all fit or follow from there, no
    // later start is looked for.
    if (!found || *found + refs.size() > words.size()) return std::nullopt;
    for (std::size_t k = 0; k < refs.size(); ++k) {
        if (words[*found + k].ref != refs[k]) return std::nullopt;
    }
    return found;
}

std::vector<WordRef> collapsed(std::vector<WordRef> refs) {
    // std::unique compares neighbours only, so A A B A becomes A B A.
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    return refs;
}

}  // namespace WordEditRules

}  // namespace auren
