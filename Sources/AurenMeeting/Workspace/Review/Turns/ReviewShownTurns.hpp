#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitPlace.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewTurnCaches.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The speakers, turns and words a review shows: found by id (through the
// saved ids of optimistic splits), their texts and word lists through the
// turn caches, searched, the next uncertain turn, a speaker's voice clips
// and text previews, a label change resolved and checked on them, the
// edit a selection of words makes, the word moves
// shown and where a chosen word lies after them. A view of the
// review as it is when made: the review makes one on its main executor with
// what it reads; it is used there at once and never kept.
class ReviewShownTurns {
public:
    // What it reads of the review.
    struct Reads {
        const std::optional<SpeakerProjection>& projection;  // what the window shows
        // Optimistic split id -> saved edit id.
        const std::map<std::string, std::string>& editIDMap;
        const bool& showsShortInterjections;
        const ReviewReading::SegmentIndex& segments;  // of the shown transcript
        const Transcript& transcript;                 // the shown transcript
        ReviewTurnCaches& caches;                     // the texts and words kept between calls
        // Run id -> the run whose turn ids it kept.
        const std::map<std::string, std::string>& turnKeepingRuns;
        // The word moves saved (one per word change), how many of them the
        // shown snapshot contains, and the rereads that brought a revision
        // not the review's own.
        const std::vector<ReviewWordMove>& wordMoves;
        const std::int64_t& movesRead;
        const std::int64_t& wordsEpoch;
    };

    explicit ReviewShownTurns(Reads reads) : reads_(reads) {}

    // A stretch of one turn's audio, in seconds on the session's time line,
    // both ends included.
    struct Clip {
        double start = 0;
        double end = 0;
        bool operator==(const Clip&) const = default;
    };
    // Called with the segment before the selection is checked against the
    // turns; may throw a refusal of its own.
    using SeenCheck = std::function<void(const TranscriptSegment&)>;
    struct WordEditTarget {
        TranscriptWordEdit::Request request;
        TranscriptSegment segment;  // as `segments` holds it now
    };

    // The projection's turns, the short interjections included only while
    // showsShortInterjections; none without a projection.
    const std::vector<ProjectedTurn>& shownTurns() const;
    // The first speaker of the projection with this id.
    std::optional<ProjectedSpeaker> speaker(std::string_view speakerID) const;
    // A turn id as the saved labels know it: an id without "/" unchanged;
    // otherwise every "/"-separated part (empty ones kept) that editIDMap
    // holds replaced by the saved split edit's id.
    std::string resolvedTurnID(std::string_view turnID) const;
    static std::string resolvedTurnID(std::string_view turnID, const std::map<std::string, std::string>& editIDMap);
    // The first turn of the projection (hidden ones included) with the
    // resolved id.
    std::optional<ProjectedTurn> turn(std::string_view turnID) const;
    // The turn's text: the kept text while its spans are the turn's, else
    // worked out from the spans and stored there.
    std::string text(const ProjectedTurn& turn) const;
    // Every turn of the projection, in order, for a blank query; else those
    // whose text holds the query, its ends trimmed, ignoring case and
    // diacritics (no locale).
    std::vector<ProjectedTurn> turns(std::string_view matching) const;
    // The first uncertain shown turn after the one with the (resolved) id
    // `after`, wrapping round; from the first shown turn when `after` is
    // none or not shown. The turn itself comes last. Short interjections
    // count only while showsShortInterjections.
    std::optional<ProjectedTurn> nextUncertain(const std::optional<std::string>& after) const;
    // Up to three clips of the speaker's voice, from its longest turns that
    // overlap no one and have finite times with start < end: a turn of more
    // than 4 s gives 4 s from 0.25 s in, a shorter one the whole turn.
    std::vector<Clip> sampleClips(std::string_view speakerID) const;
    // Up to two texts of the speaker's longest turns that say something:
    // white-space runs made single spaces, at most 60 characters.
    std::vector<std::string> previews(std::string_view speakerID) const;

    // The words of the turn with the (resolved) id, or none for an unknown
    // turn. The list is the cache's: it stays as it is until the next call
    // for the same turn.
    const std::vector<ReviewWord>& words(std::string_view turnID) const;
    // The turn's words span by span, each with the fix it shows and whether
    // that fix may be reverted; the kept list while the turn's spans are equal.
    // A span whose segment is missing or whose range runs past the
    // segment's words is skipped.
    const std::vector<ReviewWord>& words(const ProjectedTurn& turn) const;
    // The text that shows the words, when they are consecutive words of one
    // known segment.
    std::optional<std::string> shownText(const std::vector<WordRef>& refs) const;
    // The edit of the selected words to `text`, or AurenError::invalidInput
    // saying why the save could not carry it out; `shownAsSeen`'s error
    // passes unchanged. Changes nothing.
    WordEditTarget wordEditRequest(const std::vector<WordRef>& refs, std::string text, bool verbatim,
                                   const SeenCheck& shownAsSeen = {}) const;

    // The word moves the shown snapshot contains (the first movesRead).
    std::vector<ReviewWordMove> shownWordMoves() const;
    // What the window shows now, to hand back with a split or a word edit.
    ReviewRevision revision() const;
    // Whether the run `current` kept the turn ids of the run `earlier`
    // (never its own: compare the ids first).
    bool keepsTurns(std::string_view earlier, std::string_view current) const;
    // ReviewSplitRules::labelledAgain when a choice made under `seenRun`
    // no longer holds for the shown labels.
    std::optional<std::string> splitRunRefusal(const std::optional<std::string>& seenRun) const;
    // The chosen word in the words shown now (ReviewSplitRules::splitWord
    // over the review's word moves).
    WordRef splitWord(const WordRef& at, const std::optional<ReviewRevision>& seen) const;
    // Where a split at the chosen word would fall in the first turn of the
    // projection (hidden turns too; only the given turn when one is given)
    // that holds it; none when no turn holds it. Throws splitWord's refusals.
    std::optional<ReviewSplitPlace> splitPlace(const WordRef& at, bool after,
                                               const std::optional<std::string>& turnID = std::nullopt,
                                               const std::optional<ReviewRevision>& seen = std::nullopt) const;

    // The action with each of its turn ids passed through resolvedTurnID;
    // speaker and person ids, names, words and edit ids kept.
    SpeakerEditAction resolve(const SpeakerEditAction& action) const;
    // Throws invalidInput for the first action of the batch the shown labels
    // cannot take, each checked on a copy with the ones before it applied
    // (under a fresh edit id): a revert ("Use Undo to take back a change."),
    // else the editor's sentence for the action the copy refused. Changes
    // nothing; checks nothing without a projection.
    void validate(const std::vector<SpeakerEditAction>& actions) const;

private:
    // The speaker's turns of the projection that pass `keep`, longest first,
    // turns of equal length in projection order.
    std::vector<ProjectedTurn> longest(std::string_view speakerID,
                                       const std::function<bool(const ProjectedTurn&)>& keep) const;

    Reads reads_;
};

}  // namespace auren
