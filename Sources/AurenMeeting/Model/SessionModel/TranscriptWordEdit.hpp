#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// A word edit of one segment of a transcript revision, which yields a new
// revision. Word positions index the segment's effective words
// (WordTiming::effectiveWords); ranges of them are half-open.
namespace TranscriptWordEdit {

// One requested edit.
struct Request {
    std::string segmentID;
    std::int64_t first = 0;
    std::int64_t end = 0;  // one past the last edited word; a valid request has first < end
    std::string text;      // empty after cleaning: the words are deleted
    bool verbatim = false;  // keep the typed spacing and line breaks, trimmed at both ends only
    bool restoresRemoved = false;  // bring back the words removed from the segment instead

    // The request to restore the removed words of a segment.
    static Request restoring(std::string segmentID);

    bool operator==(const Request&) const = default;
};

// The answer to an edit.
struct Result {
    Transcript transcript;                   // the new revision of the edited transcript
    std::optional<Transcript> base{};        // the new revision of the one it was fixed from, when it names one
    std::string heard{};                     // what was heard for the rewritten words, cleaned
    std::string meant{};                     // what they say after the edit, cleaned
    std::string shown{};                     // the rewritten words as they stood in the text before
    bool deletion = false;                   // the request deleted words
    std::optional<std::string> before{};     // the word just before, when it takes part in the edit
    std::optional<std::string> after{};      // the word just after, likewise
    ReviewWordMove move{};                   // how positions shift, as narrow as can be stated exactly
    ReviewWordMove labelsMove{};             // the whole rewritten stretch and what replaced it
    bool holdsDeleted = false;               // the edit's fix marks deleted words

    bool operator==(const Result&) const = default;
};

// Typed text in its normal form: split at every white-space character (line
// breaks included), empty pieces dropped, joined with single spaces. Case,
// punctuation and every other character stay.
std::string cleaned(std::string_view text);

// The copy with which an earlier revision is published again: a new id and
// `now` as its creation time. A copy that names neither the revision it was
// fixed from nor where live corrections started names the original in
// `liveCorrectedFrom`, so the lineage stays traceable.
Transcript restoring(const Transcript& transcript, Date now);

// True when every given word of the segment belongs to the same set of
// speaker turns (each turn a list of spans, in turn order) as the first one;
// words that no turn owns form the empty set. True for no words.
bool sameOwners(const std::vector<std::int64_t>& words, std::string_view segmentID,
                const std::vector<std::vector<WordSpan>>& turns);
// The same over the words of a range of positions.
bool sameOwners(HalfOpenRange words, std::string_view segmentID, const std::vector<std::vector<WordSpan>>& turns);


// Trusting word positions. Every edit works on word positions, so before one
// touches a segment its words must lie inside its text, in order, never
// overlapping or cutting a surrogate pair, each saying what its stretch of
// text says, and its fixes must cover distinct, existing words. None of these
// throws; damage is an answer.

// The refusals of an edit whose words cannot be changed safely.
AurenError damagedMarks();
AurenError overlappingTurns();
AurenError liveCorrected();
AurenError olderFix();

// True when two segments share an id.
bool hasRepeatedSegmentIDs(const Transcript& transcript);

// True when a segment was removed in review or holds a review edit or a
// reverted fix; automatic fixes and live corrections do not count.
bool hasReviewEdits(const Transcript& transcript);

// True when the segment's positions cannot be trusted: a removed segment that
// still has text, words or a fix list (even an empty one); a word outside the
// text, before the end of the one ahead of it, starting or ending inside a
// surrogate pair, or whose text differs from the text it points at (white
// space at either end aside, case counted); a fix that is not sound for the
// segment's words, or that overlaps another.
bool isDamaged(const TranscriptSegment& segment);
// The same over the segment's effective words already at hand.
bool isDamaged(const TranscriptSegment& segment, const std::vector<EffectiveWord>& words);

// The refusal (damagedMarks) for editing segment `segmentID` of `current`:
// when either transcript repeats a segment id, or the segment or its namesake
// in the base is damaged. The base counts only when it is the revision
// `current` was fixed from. No refusal when `current` has no such segment:
// the caller reports that in its own words.
std::optional<AurenError> structureRefusal(std::string_view segmentID, const Transcript& current,
                                           const std::optional<Transcript>& base);

// The stretch of text that shows `words` of a segment (UTF-16 `units`): from
// the first word up to the next word, taking in the punctuation after the
// last and, from the first word of the segment, whatever stands before it;
// then white space trimmed from both ends (a surrogate stops the trimming).
// Empty (0..<0) for an invalid range or positions outside the text.
HalfOpenRange extent(HalfOpenRange words, const std::vector<EffectiveWord>& effectiveWords,
                     std::u16string_view units);

// The text that shows words first..<end of the segment, or nothing when the
// range is invalid or shows no text.
std::optional<std::string> shownText(const TranscriptSegment& segment, std::int64_t first, std::int64_t end);

// The segment with its removed words back in place: their fixed form when
// `fixed` is asked for and recorded, else the words as they were removed.
// Unchanged when nothing was removed.
TranscriptSegment restoringWords(const TranscriptSegment& segment, bool fixed);

// The cleaned text of the segment's removed words (as restoringWords puts
// them back), or nothing when nothing was removed.
std::optional<std::string> removedText(const TranscriptSegment& segment, bool fixed);

// " What you typed: “…”." quoting the cleaned typed text; empty when nothing
// was typed.
std::string typedNote(std::string_view typed);
// " (what you typed: “…”)" likewise.
std::string typedAside(std::string_view typed);
// The message with typedNote appended, unless nothing was typed or the
// message already quotes the typed text.
std::string withTyped(std::string_view message, std::string_view typed);

// True when the fix names a non-empty range of the segment's `wordCount`
// words and a recorded heard word count between 1 and the UTF-16 length of
// its heard text.
bool isSound(const TranscriptWordFix& fix, std::int64_t wordCount);

// Editing the heard text. A fixed revision's words stand on the words of the
// revision it was fixed from (the base); an edit of the one is written into
// the other where those words were heard.

// The kinds of fix a review edit may rewrite: corrections, terms, reverts and
// earlier review edits. Live corrections are not among them, nor any kind a
// newer version may write.
const std::vector<TranscriptWordFixKind>& editableKinds();
bool isEditable(const TranscriptWordFixKind& kind);

// For each current word, the base word it stands on (for the first word of a
// fix, the first word heard behind it; -1 for the fix's later words), then
// the number of base words. Nothing when the words outside the fixes differ,
// a correction's or term's heard text does not stand in the base there, a fix
// has an unknown kind or overlaps another, or base words are left over.
std::optional<std::vector<std::int64_t>> baseBounds(const std::vector<TranscriptWordFix>& fixes,
                                                    const std::vector<EffectiveWord>& current,
                                                    const std::vector<EffectiveWord>& base,
                                                    std::u16string_view baseText);

// One review edit as the base revision takes it: current words `span`
// rewritten to `meant`, recording `heard` (and its word count), whether the
// words were deleted, the new words' timing, and when.
struct BaseEdit {
    HalfOpenRange span;
    std::string meant;
    std::string heard;
    std::optional<std::int64_t> heardWords{};
    std::optional<bool> deleted{};
    std::optional<std::vector<TimedWord>> newWords{};
    Date now{};
};

// The new revision of `base` with the edit's current words of `segment` (as
// it was before the edit, with its effective `words`) rewritten where they
// were heard, as a review edit that records what was heard. It names no
// revision it was fixed from and keeps the lineage of live corrections.
// Throws AurenError::invalidInput when the words cannot be placed in the
// base.
Transcript editingBase(const Transcript& base, const TranscriptSegment& segment,
                       const std::vector<EffectiveWord>& words, const BaseEdit& edit);

// What was heard under words `span` of `segment` of `current` (a span no fix
// crosses): each fixed stretch gives its heard form (a correction or term the
// base's words behind it when `base` is the revision `current` was fixed
// from and places it, else its own record; a revert the current text; a
// review edit its record), every other stretch its current text, joined with
// the current text between them. Throws damagedMarks when a fix's heard
// record is unusable or nothing was heard.
struct HeardText {
    std::string text;        // trimmed of white space at both ends, inner spacing kept
    std::int64_t words = 0;  // the number of heard words

    bool operator==(const HeardText&) const = default;
};
HeardText heardText(const TranscriptSegment& segment, HalfOpenRange span, const Transcript& current,
                    const std::optional<Transcript>& base);

// The edit that deletes every word of segment `index`: the segment stays with
// no text, words or fixes and keeps them in its removed record; in a fixed
// revision the base segment is removed alongside, both records holding the
// heard words with the fixed words as their fixed form. Throws
// AurenError::invalidInput when the segment holds live corrections or fixes
// of unknown kinds, or the base cannot be read or matched.
Result removingSegment(std::size_t index, const Transcript& current, const std::optional<Transcript>& base,
                       Date now);

// The edit that brings back the removed words of segment `index` (their fixed
// form in a fixed revision, with the base's heard words restored alongside).
// Throws AurenError::invalidInput when nothing is removed there, the restored
// words cannot be trusted, or the base cannot be read or matched.
Result restoringRemoved(std::size_t index, const Transcript& current, const std::optional<Transcript>& base,
                        Date now);

// Which words of the edited segment the caller lets take part in an edit.
using EditableWord = std::function<bool(std::int64_t)>;

// The edit `request` of `transcript` (with `base`, the revision it was fixed
// from, edited alongside): the words first..<end become the typed text, as a
// review edit that records what was heard there. A deletion takes a
// neighbouring word of the same turn along (the one after, unless that one
// was corrected live), and deleting every word removes the segment's words.
// Nothing when the edit would change nothing; AurenError::invalidInput for a
// request that no longer fits the transcript, words the caller does not let
// take part, live corrections, fixes of unknown kinds, and words that cannot
// be trusted or placed in the base. Every word may take part when `editable`
// is not given.
std::optional<Result> editing(const Request& request, const Transcript& transcript,
                              const std::optional<Transcript>& base, const EditableWord& editable, Date now);
std::optional<Result> editing(const Request& request, const Transcript& transcript,
                              const std::optional<Transcript>& base, Date now);

}  // namespace TranscriptWordEdit

}  // namespace auren
