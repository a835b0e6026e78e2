#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// The one way the words of a segment change while what was heard stays on
// record: automatic fixes, live corrections, review edits and reverts all
// apply replacements to a working copy of the segment (text, timed words and
// fix marks) and turn it back into a segment whose `fixes` say, word by word,
// what was heard under what is shown.
//
// Every position is a UTF-16 code-unit offset into the segment text, the unit
// of TimedWord::utf16Offset; every range is half-open. Nothing here throws,
// logs or touches a file, and every argument is left as it was.
namespace WordFixes {

// One change of the working text.
struct Replacement {
    // The stretch of the working copy's text to replace. All replacements of
    // one call refer to the text passed in, not to the text after earlier ones.
    HalfOpenRange range;
    std::string text;
    TranscriptWordFixKind kind;
    // What was heard there; absent: the text the range covers.
    std::optional<std::string> heard;
    // How many words were heard; absent: for corrections and terms the number
    // of words the replacement covers, for other kinds none.
    std::optional<std::int64_t> heardWords;
    // Timed words for `text`, offsets counted from the start of `text`.
    std::optional<std::vector<TimedWord>> words;
    std::optional<bool> deleted;

    bool operator==(const Replacement&) const = default;
};

// A segment's text, timed words and fix marks while replacements are applied.
struct Working {
    // One fixed stretch of the working text, and what its fix records.
    struct Mark {
        HalfOpenRange range;
        std::string heard;
        TranscriptWordFixKind kind;
        std::optional<std::int64_t> heardWords;
        std::optional<bool> deleted;

        bool operator==(const Mark&) const = default;
    };

    std::string text;
    std::vector<TimedWord> words;  // in text order, not overlapping, inside the text
    std::vector<Mark> marks;       // in any order

    // The working copy of a segment; with `preservingExistingFixes` each of
    // its fixes becomes a mark over the words it names. Nothing when a word
    // lies outside the text or before the end of the word ahead of it, or when
    // a kept fix names words that are not there, covers no text, or claims no
    // heard words or more heard words than its heard text has units: such a
    // segment cannot be changed safely.
    static std::optional<Working> of(const TranscriptSegment& segment, bool preservingExistingFixes);

    bool operator==(const Working&) const = default;
};

// How many automatic fixes a transcript holds.
struct Counts {
    std::int64_t corrections = 0;
    std::int64_t terms = 0;

    // The fixes of kinds "correction" and "term" over all segments.
    static Counts of(const Transcript& transcript);
    std::int64_t total() const noexcept { return corrections + terms; }

    bool operator==(const Counts&) const = default;
};

// The words of UTF-16 text: its runs of characters that are not white space
// (WordTiming::whitespaceTokens of the text the units decode to).
std::vector<HalfOpenRange> tokens(std::u16string_view units);

// The working copy with the replacements applied. A replacement is dropped,
// silently, when its range is empty, negative, past the text or cuts a
// surrogate pair; when it writes only white space without being a live
// correction (only those may delete words); when it covers no word; when it
// overlaps one applied before it (replacements are taken in order of their
// lower bounds, equal ones in the order given); or when it overlaps a fix
// mark, so an existing fix is never overwritten. With timed words a
// replacement widens to the whole words it touches, keeping their uncovered
// parts; the words it covers keep their times when the text there did not
// change, take the replacement's own words when it brings them, and are
// otherwise spread evenly over the covered time. Each applied replacement
// with text leaves a mark over that text. Unchanged when nothing applies.
Working applying(const std::vector<Replacement>& replacements, const Working& working);

// `segment` with the working copy's text and words and its fixes rebuilt
// from the marks: each mark becomes a fix of the effective words it overlaps;
// a mark over no word is dropped, and without any fix `fixes` is absent.
TranscriptSegment finished(const Working& working, const TranscriptSegment& segment);

// A correction for each place where `list` applies to the working text, in
// text order.
std::vector<Replacement> corrections(const Working& working, const CorrectionList& list);


// Reading provenance back. Word positions are effective words
// (WordTiming::effectiveWords), text positions UTF-16 code units.

// The stretch of text from the fix's first word to the end of its last, or
// nothing when the fix names words that are not there, records a heard word
// count its heard text cannot hold, or covers no text inside `textLength`.
std::optional<HalfOpenRange> characterRange(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words,
                                            std::int64_t textLength);

// For each of a segment's fixes (same order), the words of the same segment
// in the revision it was fixed from (the base) that stood where the fix is: a
// review edit, revert or live correction stood there with as many words as it
// covers now, a correction or term with as many as were heard, and its heard
// text must stand in the base text at them. Nothing for a fix that cannot be
// placed; an empty list when the two segments do not line up word for word
// outside the fixes, or when fixes overlap.
std::vector<std::optional<HalfOpenRange>> originalWordRanges(const std::vector<TranscriptWordFix>& fixes,
                                                             std::span<const EffectiveWord> currentWords,
                                                             std::span<const EffectiveWord> originalWords,
                                                             std::u16string_view originalText);

// The stretch of the base segment's text where fix `index` of `fixes` stands
// in the base, or nothing when it cannot be placed.
std::optional<HalfOpenRange> originalRange(std::int64_t index, const std::vector<TranscriptWordFix>& fixes,
                                           const std::vector<EffectiveWord>& currentWords,
                                           const TranscriptSegment& segment);

// `current` with the automatic fix (a correction or a term) under `word`
// undone: the base's words and times back where it stood, the fix replaced by
// a review revert that records the rejected fixed text, the other fixes of
// the segment kept over their words. A new revision (new id, created `now`);
// the arguments are left as they were. Throws AurenError::invalidInput when
// the segment's positions cannot be trusted, `current` was not fixed from
// `base` or lacks the segment, the word holds no automatic fix, or the fix
// cannot be placed in the base.
Transcript reverting(const WordRef& word, const Transcript& current, const Transcript& base, Date now);

}  // namespace WordFixes

}  // namespace auren
