// The words of a review's turns: each turn word by word with the fixes it
// shows, the text a selection of words shows and the edit it makes, the
// word moves shown and where a chosen word lies after them.

#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditRules.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

// These sentences are the refusals wordEditRequest throws as invalidInput; this one covers both an
// empty selection and a segment that is not in the shown transcript.
const char* const shownWordsGoneRefusal = "Those words are no longer in the transcript; reload and try again.";
const char* const shownTwoSegmentsRefusal =
    "Words of two segments cannot be edited together yet; edit each part on its own.";
const char* const shownEchoBetweenRefusal = "Words hidden as echo lie between these words; edit them one at a time.";
const char* const shownNotShownRefusal = "Some of these words are not shown (hidden as echo); edit the words you see.";
const char* const shownTwoTurnsRefusal =
    "Words of two turns cannot be edited together yet; edit each turn's words on its own.";

// True when one of the spans of segment `segmentID` holds `word`.
bool shownSpansHoldWord(const std::vector<WordSpan>& spans, const std::string& segmentID, std::int64_t word) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const WordSpan& span) { return span.segmentID == segmentID && span.contains(word); });
}

// Marks of these two kinds are shown as revertible without any look at which turns own their
// words; only reviewEdit fixes go through the ownership checks in words().
bool shownIsAutomaticFixKind(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// The stretch counts UTF-16 units, not bytes or words, so it must be cut from the UTF16::units
// form of the same segment text that it was measured on. substr throws std::out_of_range when the
// lower bound lies past the end.
std::string shownUnitStretch(const std::u16string& units, HalfOpenRange stretch) {
    return UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(stretch.lowerBound),
                                                            static_cast<std::size_t>(stretch.count())));
}

}  // namespace

const std::vector<ReviewWord>& ReviewShownTurns::words(std::string_view turnID) const {
    // A static empty list gives the returned reference something that outlives the call. For a
    // known turn the reference points into the cache, not into the local copy `found`.
    static const std::vector<ReviewWord> none;
    const std::optional<ProjectedTurn> found = turn(turnID);
    if (!found) return none;
    return words(*found);
}

const std::vector<ReviewWord>& ReviewShownTurns::words(const ProjectedTurn& turn) const {
    // A hit depends on the turn's id and spans alone. A changed segment text or fix list does not
    // show here, so the cached words must be forgotten when the transcript changes.
    if (const std::vector<ReviewWord>* cached = reads_.caches.words(turn)) return *cached;

    std::vector<ReviewWord> made;
    for (const WordSpan& span : turn.spans) {
        const auto segmentAt = reads_.segments.find(span.segmentID);
        if (segmentAt == reads_.segments.end()) continue;
        const TranscriptSegment& segment = segmentAt->second;
        const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(segment);
        const auto count = static_cast<std::int64_t>(effective.size());
        // A span that does not fit is dropped whole rather than cut short: [3, 8) in a segment of
        // 6 words adds no words. The check also guarantees that the indexing of `effective` and
        // the size of `markOf` below stay in range.
        if (span.first < 0 || span.first >= span.end || span.end > count) continue;
        const std::u16string units = UTF16::units(segment.text);

        // Points at a fix inside the segment held by `segments`; the fix is copied only when a
        // ReviewWord is made from it.
        struct Mark {
            const TranscriptWordFix* fix;
            bool revertible;
        };
        std::vector<Mark> marks;
        const std::vector<std::vector<WordSpan>>* owners = nullptr;  // found when a review edit needs them
        // When the segment counts as damaged, none of its fixes is marked, and its words are
        // listed as if they had none.
        if (segment.fixes && !TranscriptWordEdit::isDamaged(segment, effective)) {
            for (const TranscriptWordFix& fix : *segment.fixes) {
                if (shownIsAutomaticFixKind(fix.kind)) {
                    marks.push_back({&fix, true});
                    continue;
                }
                if (fix.kind != TranscriptWordFixKind::reviewEdit) continue;
                // extent is asked only for a range inside the word list. A reviewEdit with any
                // other range skips the comparison of texts and goes on to the revertible test.
                if (fix.first >= 0 && fix.first < fix.end && fix.end <= count) {
                    const HalfOpenRange stretch =
                        TranscriptWordEdit::extent({fix.first, fix.end}, effective, units);
                    // An edit that left the words as they were heard changes
                    // nothing visible: no mark.
                    if (!stretch.isEmpty() && TranscriptWordEdit::cleaned(fix.heard) ==
                                                  TranscriptWordEdit::cleaned(shownUnitStretch(units, stretch))) {
                        continue;
                    }
                }
                // A reversed or empty range names no word to put back.
                bool revertible = fix.first < fix.end;
                // Each word of the fix must lie in this turn, though not in one span. With spans
                // [0, 5) and [5, 9) of the segment, a fix on [4, 7) passes; with [0, 6) alone,
                // word 6 fails and the fix is shown but cannot be reverted.
                for (std::int64_t word = fix.first; revertible && word < fix.end; ++word) {
                    revertible = shownSpansHoldWord(turn.spans, span.segmentID, word);
                }
                // The owners are fetched at most once for each span, and only when a fix has
                // passed the test above. The && below keeps `owners` from being dereferenced while
                // it is still null.
                if (revertible && owners == nullptr) {
                    owners = &reads_.caches.segmentOwners(reads_.projection, span.segmentID);
                }
                revertible = revertible &&
                             TranscriptWordEdit::sameOwners(HalfOpenRange{fix.first, fix.end}, span.segmentID, *owners);
                marks.push_back({&fix, revertible});
            }
        }

        // One slot for each word of the span, holding the address of an element of `marks`.
        // `marks` must therefore be complete by now, since a later push_back could move its
        // elements.
        std::vector<const Mark*> markOf(static_cast<std::size_t>(span.end - span.first), nullptr);
        for (const Mark& mark : marks) {
            // Clips the fix to the span: a fix on [2, 6) in a span [4, 9) has lo 4 and hi 6 and
            // fills slots 0 and 1. An empty or reversed range fills none. Where two fixes overlap,
            // the later one in `marks` wins.
            const std::int64_t lo = std::max(mark.fix->first, span.first);
            const std::int64_t hi = std::min(mark.fix->end, span.end);
            for (std::int64_t word = lo; word < hi; ++word) markOf[static_cast<std::size_t>(word - span.first)] = &mark;
        }

        for (std::int64_t word = span.first; word < span.end; ++word) {
            const EffectiveWord& timed = effective[static_cast<std::size_t>(word)];
            const Mark* const mark = markOf[static_cast<std::size_t>(word - span.first)];
            const HalfOpenRange stretch = TranscriptWordEdit::extent({word, word + 1}, effective, units);
            std::optional<std::string> shown;
            // A word whose extent is empty has no shown text, which is kept apart from an empty
            // string by leaving the optional unset.
            if (!stretch.isEmpty()) shown = shownUnitStretch(units, stretch);
            // A word without a mark carries no fix and has its revertible flag set to true, so the
            // flag means something only together with a fix.
            made.emplace_back(WordRef{span.segmentID, word}, timed.text, timed.start,
                              mark ? std::optional<TranscriptWordFix>(*mark->fix) : std::nullopt,
                              mark ? mark->revertible : true, std::move(shown));
        }
    }
    // The list is stored even when spans were skipped or it is empty, so the next call with equal
    // spans does not work it out again.
    return reads_.caches.keepWords(turn, std::move(made));
}

std::optional<std::string> ReviewShownTurns::shownText(const std::vector<WordRef>& refs) const {
    if (refs.empty()) return std::nullopt;
    const std::string& segmentID = refs.front().segmentID;
    std::int64_t lo = refs.front().word;
    std::int64_t hi = refs.front().word;
    for (const WordRef& ref : refs) {
        if (ref.segmentID != segmentID) return std::nullopt;
        lo = std::min(lo, ref.word);
        hi = std::max(hi, ref.word);
    }
    const auto segment = reads_.segments.find(segmentID);
    if (segment == reads_.segments.end()) return std::nullopt;
    // The order of the references does not matter: words 7, 5, 6 give 7 - 5 + 1 = 3 for three
    // references, while 5 and 7 give 3 for two and return none.
    if (hi - lo + 1 != static_cast<std::int64_t>(refs.size())) return std::nullopt;
    return TranscriptWordEdit::shownText(segment->second, lo, hi + 1);
}

// Checks run from the cheapest to those that need the turns, and the first that fails decides the
// message. The owners come from the cache, and nothing but that cache can be filled by a refused
// call.
ReviewShownTurns::WordEditTarget ReviewShownTurns::wordEditRequest(const std::vector<WordRef>& refs, std::string text,
                                                                   bool verbatim,
                                                                   const SeenCheck& shownAsSeen) const {
    if (refs.empty()) throw AurenError::invalidInput(shownWordsGoneRefusal);
    const std::string& segmentID = refs.front().segmentID;
    std::vector<std::int64_t> indexes;
    indexes.reserve(refs.size());
    for (const WordRef& ref : refs) {
        if (ref.segmentID != segmentID) throw AurenError::invalidInput(shownTwoSegmentsRefusal);
        indexes.push_back(ref.word);
    }
    std::sort(indexes.begin(), indexes.end());
    // After sorting, the ends give the stretch the selection covers: words 4 and 6 cover 3 places
    // but are 2 indexes, so the selection is refused.
    if (indexes.back() - indexes.front() + 1 != static_cast<std::int64_t>(indexes.size())) {
        throw AurenError::invalidInput(shownEchoBetweenRefusal);
    }
    const auto segmentAt = reads_.segments.find(segmentID);
    if (segmentAt == reads_.segments.end()) throw AurenError::invalidInput(shownWordsGoneRefusal);
    const TranscriptSegment& segment = segmentAt->second;
    // Runs before the ownership checks, so when the words have changed since they were seen, its
    // own error is thrown instead of a refusal about turns.
    if (shownAsSeen) shownAsSeen(segment);

    const std::vector<std::vector<WordSpan>>& segmentOwners =
        reads_.caches.segmentOwners(reads_.projection, segmentID);
    // Must come before the one-turn test, which would also fail for a word that no turn holds and
    // would then give the wrong reason. Without a projection there are no owners, so each
    // selection that gets here is refused.
    for (const std::int64_t word : indexes) {
        const bool owned = std::any_of(segmentOwners.begin(), segmentOwners.end(), [&](const std::vector<WordSpan>& spans) {
            return shownSpansHoldWord(spans, segmentID, word);
        });
        if (!owned) throw AurenError::invalidInput(shownNotShownRefusal);
    }
    // A single turn has to hold the entire selection. With one turn on words 3 to 5 and another on
    // 6 to 8, words 5 and 6 both have an owner, yet no turn holds both.
    const bool oneTurn = std::any_of(segmentOwners.begin(), segmentOwners.end(), [&](const std::vector<WordSpan>& spans) {
        return std::all_of(indexes.begin(), indexes.end(),
                           [&](std::int64_t word) { return shownSpansHoldWord(spans, segmentID, word); });
    });
    if (!oneTurn) throw AurenError::invalidInput(shownTwoTurnsRefusal);
    // Ownership is tested on the range takingInMarks returns for the selection, while the request
    // below carries only the selected words.
    if (!TranscriptWordEdit::sameOwners(ReviewWordEditRules::takingInMarks(indexes, segment), segmentID, segmentOwners)) {
        throw TranscriptWordEdit::overlappingTurns();
    }

    TranscriptWordEdit::Request request;
    request.segmentID = segmentID;
    request.first = indexes.front();
    // The end is exclusive: words 4, 5 and 6 become first 4 and end 7.
    request.end = indexes.back() + 1;
    request.text = std::move(text);
    request.verbatim = verbatim;
    request.restoresRemoved = false;
    // The segment is copied into the target, so the caller's copy stays as it was at this moment
    // even if `segments` changes later.
    return {std::move(request), segment};
}

std::vector<ReviewWordMove> ReviewShownTurns::shownWordMoves() const {
    // The clamp keeps the iterator below inside the list: with 3 moves saved, a movesRead of 5
    // gives all 3 and a negative one gives none.
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
        reads_.movesRead, 0, static_cast<std::int64_t>(reads_.wordMoves.size())));
    return {reads_.wordMoves.begin(), reads_.wordMoves.begin() + static_cast<std::ptrdiff_t>(count)};
}

ReviewRevision ReviewShownTurns::revision() const {
    std::optional<std::string> runID;
    if (reads_.projection) runID = reads_.projection->runID;
    // movesRead goes out as it stands, without the clamp of shownWordMoves. Without a projection
    // the run id is left unset.
    return ReviewRevision{reads_.movesRead, reads_.wordsEpoch, std::move(runID)};
}

bool ReviewShownTurns::keepsTurns(std::string_view earlier, std::string_view current) const {
    return ReviewSplitRules::keepsTurns(reads_.turnKeepingRuns, earlier, current);
}

std::optional<std::string> ReviewShownTurns::splitRunRefusal(const std::optional<std::string>& seenRun) const {
    std::optional<std::string> shownRun;
    if (reads_.projection) shownRun = reads_.projection->runID;
    return ReviewSplitRules::runRefusal(reads_.turnKeepingRuns, seenRun, shownRun);
}

WordRef ReviewShownTurns::splitWord(const WordRef& at, const std::optional<ReviewRevision>& seen) const {
    // Passes the full list of moves together with the count the snapshot contains, not just the
    // shown part.
    return ReviewSplitRules::splitWord(at, seen, {reads_.wordMoves, reads_.movesRead, reads_.wordsEpoch});
}

std::optional<ReviewSplitPlace> ReviewShownTurns::splitPlace(const WordRef& at, bool after,
                                                          const std::optional<std::string>& turnID,
                                                          const std::optional<ReviewRevision>& seen) const {
    // Comes before the projection is looked at, so a refusal of the chosen word is thrown even
    // when there are no turns to search.
    const WordRef word = splitWord(at, seen);
    std::optional<std::string> resolved;
    if (turnID) resolved = resolvedTurnID(*turnID);
    if (!reads_.projection) return std::nullopt;
    for (const ProjectedTurn& turn : reads_.projection->turns) {
        // With a turn id given, other turns are passed over even if they hold the word. Without
        // one, the first holder in projection order is taken when turns share the word.
        if (resolved && turn.id != *resolved) continue;
        const bool holds = std::any_of(turn.spans.begin(), turn.spans.end(), [&](const WordSpan& span) {
            return span.segmentID == word.segmentID && span.contains(word.word);
        });
        if (!holds) continue;
        // A copy: the id outlives the word cache's entry for the turn.
        const std::string id = turn.id;
        return ReviewSplitRules::place(word, after, id, words(turn));
    }
    return std::nullopt;
}

}  // namespace auren
