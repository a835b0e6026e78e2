#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::ReviewLearning {

// A word next to an edit: its text as shown, and as heard when that differs.
struct ContextWord {
    std::string shown;
    std::optional<std::string> heard{};

    bool operator==(const ContextWord&) const = default;
};

// One segment made ready for reading its review edits: its words, text and
// fixes, and which turns hold each word. Positions are effective words
// (WordTiming::effectiveWords) and UTF-16 code units of the segment's text.
struct Prepared {
    std::vector<EffectiveWord> words;
    std::u16string utf16;
    std::vector<TranscriptWordFix> fixes;  // the segment's fixes, in stored order
    // For each word, the index in `fixes` of the well-formed fix over it (a
    // later fix wins), or -1.
    std::vector<std::int64_t> fixAt;
    // For each word, the turns whose spans hold it, in turn order, with no
    // turn twice in a row: word i's are holderTurns[holderStart[i] ..<
    // holderStart[i + 1]] (one list for the segment, not one per word).
    std::vector<int> holderTurns;
    std::vector<std::size_t> holderStart;  // one more than the words

    std::span<const int> holders(std::int64_t word) const {
        const auto at = static_cast<std::size_t>(word);
        return {holderTurns.data() + holderStart[at], holderTurns.data() + holderStart[at + 1]};
    }
    bool holds(std::int64_t word, int turn) const;
    // Finds the segment's namesake in the revision it was fixed from, when
    // that one counts (none otherwise). It is looked up, and its words, its
    // text and, for each word boundary of this segment, the matching
    // boundary there or -1 (TranscriptWordEdit::baseBounds) worked out, when
    // a correction or term is first read, and only when it can be trusted;
    // no bounds when they cannot be matched.
    using BaseFinder = std::function<const TranscriptSegment*()>;
    BaseFinder findBase;
    struct Base {
        std::vector<EffectiveWord> words;
        std::u16string utf16;
        std::optional<std::vector<std::int64_t>> bounds;
    };
    const Base& base() const;

    // The segment ready, or nothing when its positions cannot be trusted
    // (TranscriptWordEdit::isDamaged); `spans` the spans over the segment
    // with the index of the turn of each, in turn order.
    static std::optional<Prepared> prepare(const TranscriptSegment& segment, BaseFinder findBase,
                                           std::span<const std::pair<int, const WordSpan*>> spans);

    // The fix names a non-empty range of these words and a heard word count,
    // when recorded, between 1 and the UTF-16 length of its heard text.
    bool wellFormed(const TranscriptWordFix& fix) const;
    // The trimmed stretch of text that shows the words (TranscriptWordEdit::
    // extent), and its text with ill-formed units replaced.
    HalfOpenRange extent(std::int64_t first, std::int64_t end) const;
    std::string text(HalfOpenRange extent) const;

    // What the recognizer heard over a readable, not deleted, well-formed
    // fix, given the text `shown` there now: for a correction or term the
    // base text behind it, as it stands, when the base places it; else the
    // fix's normalised heard text when its words say what is shown; else
    // nothing.
    std::optional<std::string> recognized(const TranscriptWordFix& fix, const std::string& shown) const;
    // A well-formed review edit whose text changed only punctuation or
    // letter case from what was heard (deleted or not).
    bool trivial(const TranscriptWordFix& fix) const;
    // The turns among `among` (or, when none is given, those holding the
    // range's first word) that hold every word of first..<end; empty for an
    // empty range or one outside the words.
    std::vector<int> turnsHolding(std::int64_t first, std::int64_t end,
                                  const std::optional<std::vector<int>>& among) const;
    // The word at `index` as context seen from turn `owner`: the whole fixed
    // stretch when a fix (other than a revert) lies there and `owner` holds
    // all of it, with what was heard there; else the word's own text. Nothing
    // when `owner` does not hold the word, or the fix's heard text cannot be
    // read.
    std::optional<ContextWord> context(std::int64_t index, int owner) const;

private:
    mutable std::optional<Base> base_;
};

// The kinds whose heard text a review can read: the editable kinds
// (TranscriptWordEdit::editableKinds) and live corrections.
bool isReadableKind(const TranscriptWordFixKind& kind);

}  // namespace auren::ReviewLearning
