#pragma once

#include <QRectF>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

// The pure decisions of the turn list's word field: how far a selection
// grows, where the field lies over its words and where an open edit's words
// stand after an update.
namespace WordEditRules {

inline constexpr int minimumFieldWidth = 90;
inline constexpr const char* oneTurnMessage =
    "A selection stays within one segment of one speaker turn for now, so it stops there. Edit the rest on its own.";
inline constexpr const char* splitEditMessage =
    "These words were edited together and are now in two speaker turns, so they can be neither edited nor reverted "
    "here; the other words of each turn can.";
inline constexpr const char* changedElsewhereMessage =
    "The words were changed elsewhere while you edited them; nothing was saved. Click them again.";
inline constexpr const char* fieldHelp =
    "Return saves, Alt+Return saves and adds it to the word list, Tab saves and edits the next word, Escape cancels. "
    "With nothing changed, Return with the cursor at the start splits the turn before the word, and at the end, "
    "after it. Delete with the cursor at the start of a turn joins it to the turn before, and Forward Delete at the "
    "end of a turn joins the next one to it.";

// The run grown from `anchor` towards `target`, one word at a time: a word
// joins while it is in the anchor's turn (`turnOf`, by flat index) and
// segment, its word number is 1 away from its neighbour's and it may be
// edited. `stopped`: the growth ended before the target.
struct Grown {
    std::size_t first = 0;
    std::size_t last = 0;
    bool stopped = false;
    bool operator==(const Grown&) const = default;
};
Grown grow(const std::vector<ReviewWord>& words, const std::vector<std::size_t>& turnOf, std::size_t anchor,
           std::size_t target);

// The field's frame and the part of it over the words, from the first and
// last word's rectangles in the text view, the text view's width and where
// the first word's top-left lies in the table: one line high, 4 left of the
// words, at least 90 wide and at most 8 past the text's right side (unless
// the minimum asks for more); words on two lines reach the first line's end.
struct Frames {
    QRectF field;
    QRectF words;
    bool operator==(const Frames&) const = default;
};
Frames frames(const QRectF& first, const QRectF& last, double textWidth, QPointF origin);

// Where the followed references of an open edit start in a row's flat words:
// the first word with the first reference in the edit's turn (`turnIDs`, by
// flat index), else in any turn; none when the references do not stand
// there one after the other up to the row's end.
std::optional<std::size_t> locate(std::span<const WordRef> refs, const std::vector<ReviewWord>& words,
                                  const std::vector<std::string>& turnIDs, const std::optional<std::string>& turnID);

// Runs of equal consecutive references collapsed to one.
std::vector<WordRef> collapsed(std::vector<WordRef> refs);

}  // namespace WordEditRules

}  // namespace auren
