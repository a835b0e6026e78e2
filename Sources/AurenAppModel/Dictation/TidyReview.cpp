/*
 * Turns a text and its word changes into a run of kept, added and removed segments for display.
 * The constructor walks the changes in order of place with a byte cursor, copying the text between
 * them and putting removed words back where they stood. `append` joins neighbours of one kind, and
 * the counts gathered on the way feed `summary`.
 */
#include "AurenAppModel/Dictation/TidyReview.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

// Changes are placed in UTF-16 units while the text is cut in bytes: in "é a", place 1 is byte 2.
// Places outside the text are clamped, and `floor` keeps the result from falling behind what was
// already copied.
static std::size_t tidyReviewByteOffset(const TextOffsets& offsets, std::int64_t utf16, std::size_t floor) {
    const std::size_t length = offsets.utf16Length().value;
    std::size_t place = utf16 < 0 ? 0 : std::min(static_cast<std::size_t>(utf16), length);
    // A place inside a surrogate pair moves to the pair's end.
    std::optional<UTF8Offset> bytes = offsets.utf8(UTF16Offset{place});
    while (!bytes && place < length) bytes = offsets.utf8(UTF16Offset{++place});
    const std::size_t byte = bytes ? bytes->value : offsets.utf8Length().value;
    return std::max(byte, floor);
}

// A length of zero means the edge of the text, where no space is needed.
static bool tidyReviewTouches(char32_t neighbour, std::size_t length) {
    return length > 0 && !Unicode::isWhitespaceOrNewline(neighbour);
}

TidyReview::TidyReview(std::string text, std::vector<WordChanges::Change> changes) : text_(std::move(text)) {
    // Stable, so changes at the same place keep their given order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const WordChanges::Change& a, const WordChanges::Change& b) { return a.location < b.location; });
    // Views the member, since the parameter has been moved from.
    const std::string_view whole = text_;
    const TextOffsets offsets(whole);
    std::size_t cursor = 0;
    for (const WordChanges::Change& change : changes) {
        std::size_t start = tidyReviewByteOffset(offsets, change.location, cursor);
        const std::size_t end = change.length > 0
                                    ? tidyReviewByteOffset(offsets, change.location + change.length, start)
                                    : start;
        const bool pureRemoval = end == start;
        if (pureRemoval) {
            // Removed words go after punctuation at their place. With "um" removed at 5 in "Hello,
            // world", `start` moves to 6 and the segments read "Hello,", " um", " world".
            while (start < whole.size()) {
                const Scalars::Scalar next = Scalars::at(whole, start);
                if (next.length == 0 || !Unicode::isPunctuation(next.value)) break;
                start += next.length;
            }
        }
        append(std::string(whole.substr(cursor, start - cursor)), Segment::Kind::kept);
        if (!change.removed.empty()) {
            std::string removed = change.removed;
            const Scalars::Scalar before = Scalars::before(whole, start);
            const Scalars::Scalar after = Scalars::at(whole, start);
            // Spaces are added only where the removed words would run into their neighbours.
            if (tidyReviewTouches(before.value, before.length) && !removed.starts_with(' ')) removed.insert(0, " ");
            if (tidyReviewTouches(after.value, after.length) && !removed.ends_with(' ')) removed.push_back(' ');
            removedWords_ += WordChanges::words(change.removed).size();
            append(std::move(removed), Segment::Kind::removed);
        }
        if (end > start) {
            // Counts one place per change, however many words it added.
            ++addedPlaces_;
            append(std::string(whole.substr(start, end - start)), Segment::Kind::added);
        }
        // Uses the moved `start` for a pure removal; with `end`, the skipped punctuation would
        // appear twice.
        cursor = std::max(cursor, pureRemoval ? start : end);
    }
    append(std::string(whole.substr(cursor)), Segment::Kind::kept);
}

// Leaves no empty segment and no two neighbours of the same kind.
void TidyReview::append(std::string piece, Segment::Kind kind) {
    if (piece.empty()) return;
    if (!segments_.empty() && segments_.back().kind == kind) {
        segments_.back().text += piece;
        return;
    }
    segments_.push_back(Segment{std::move(piece), kind});
}

static std::string tidyReviewCount(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string TidyReview::summary() const {
    if (removedWords_ == 0 && addedPlaces_ == 0) return "No words changed; only punctuation, capitals and lines.";
    std::vector<std::string> phrases;
    if (removedWords_ >= 1) phrases.push_back(tidyReviewCount(removedWords_, "word", "words") + " removed (struck through)");
    if (addedPlaces_ >= 1)
        phrases.push_back(tidyReviewCount(addedPlaces_, "place", "places") + " with words added (underlined)");
    // There are at most two phrases, so front and back cover them: "2 words removed (struck
    // through), 1 place with words added (underlined)".
    std::string result = phrases.front();
    if (phrases.size() > 1) result += ", " + phrases.back();
    return result + ". Check them before you copy.";
}

std::string TidyReview::spokenText() const {
    std::string result;
    for (const Segment& segment : segments_) {
        switch (segment.kind) {
        case Segment::Kind::kept: result += segment.text; break;
        case Segment::Kind::added: result += "(added: " + segment.text + ")"; break;
        // Trims the padding from the constructor, as the spaces are supplied outside the brackets
        // here.
        case Segment::Kind::removed: result += " (removed: " + Unicode::trimmedWhitespace(segment.text) + ") "; break;
        }
    }
    return result;
}

}  // namespace auren
