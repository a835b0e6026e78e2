// The words deleted in the review: listing them, placing each by
// the turn nearest to it, and queueing their restore.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {
namespace {

// How far a turn lies from deleted words: 0 when they overlap.
double deletedWordsGap(const ProjectedTurn& turn, const ReviewDeletedWords& words) {
    // A turn from 2 to 5 against words from 7 to 8 gives max(2 - 8, 7 - 5, 0) = 2. When the spans
    // overlap, neither difference is positive and the 0.0 wins.
    return std::max({turn.start - words.end, words.start - turn.end, 0.0});
}

}  // namespace

// Joins the run's removed segments with the session's segments, which supply the text, times and
// track.
std::vector<ReviewDeletedWords> ReviewWordEdits::deletedWords() const {
    session_.requireMainThread();
    std::vector<ReviewDeletedWords> found;
    // The same two conditions make queueRestoreDeletedWords throw, so nothing is listed while a
    // restore would be turned down for them.
    if (!session_.editability().isEditable() || session_.editability().wordEditingBlocked()) return found;
    const std::optional<DiarizationRun>& run = session_.state().snapshot.run;
    if (!run || !run->removedSegments) return found;
    const bool fixed = session_.state().snapshot.transcript.fixedFrom.has_value();
    for (const RemovedSegmentTurns& removed : *run->removedSegments) {
        const auto segment = session_.state().segments.find(removed.segmentID);
        // The run may still list a segment that the session no longer holds, or holds as not
        // removed. Such an entry has nothing to restore.
        if (segment == session_.state().segments.end() || !segment->second.removed) continue;
        if (!SpeakerTranscriptRetarget::canRestore(removed.segmentID, run)) continue;
        std::optional<std::string> text = TranscriptWordEdit::removedText(segment->second, fixed);
        if (!text || text->empty()) continue;
        const TranscriptSegment& shown = segment->second;
        found.emplace_back(removed.segmentID, std::move(*text), shown.start, shown.end, shown.track);
    }
    // Stable, so words with equal start times keep the order in which the run lists them.
    std::stable_sort(found.begin(), found.end(), [](const ReviewDeletedWords& a, const ReviewDeletedWords& b) {
        return a.start < b.start;
    });
    return found;
}

// Picks one nearest visible turn for each deletion and keeps the deletions that picked the asked
// turn, so a deletion is never listed under two turns.
std::vector<ReviewDeletedWords> ReviewWordEdits::deletedWords(std::string_view turnID) const {
    session_.requireMainThread();
    std::vector<ReviewDeletedWords> all = deletedWords();
    if (all.empty() || !session_.state().projection) return {};
    // Both id comparisons below use the resolved id, because the caller's id may differ from the
    // one the projection shows.
    const std::string resolved = session_.shown().resolvedTurnID(turnID);
    const std::vector<ProjectedTurn>& visible = session_.state().projection->turnsShown(session_.state().showsShortInterjections);
    const bool isShown =
        std::any_of(visible.begin(), visible.end(), [&](const ProjectedTurn& turn) { return turn.id == resolved; });
    // A turn that is not visible gets no words; the loop below hands them to the nearest visible
    // turn instead.
    if (!isShown) return {};

    std::vector<ReviewDeletedWords> near;
    for (ReviewDeletedWords& words : all) {
        const ProjectedTurn* nearest = nullptr;
        bool nearestSameTrack = false;
        double nearestGap = 0;
        for (const ProjectedTurn& turn : visible) {
            // Words without a track match no turn's track, so for them the gap alone decides.
            const bool sameTrack = words.track && turn.track == *words.track;
            // For words from 10 to 11, a turn on their track ending at 4 (gap 6) beats a turn on
            // another track ending at 9 (gap 1).
            const double gap = deletedWordsGap(turn, words);
            // Same track first, then the smaller gap; the earlier turn on a tie.
            if (nearest && (nearestSameTrack > sameTrack || (nearestSameTrack == sameTrack && !(gap < nearestGap)))) {
                continue;
            }
            nearest = &turn;
            nearestSameTrack = sameTrack;
            nearestGap = gap;
        }
        if (nearest && nearest->id == resolved) near.push_back(std::move(words));
    }
    return near;
}

// Every check runs before the operation is queued, so a refused restore leaves the queue as it
// was.
ReviewWordEdits::WordEditWaiter ReviewWordEdits::queueRestoreDeletedWords(const std::string& segmentID,
                                                                      WordEditCommitted committed) {
    session_.requireMainThread();
    session_.editability().requireEditable();
    if (std::optional<std::string> blocked = session_.editability().wordEditingBlocked()) {
        throw AurenError::invalidInput(std::move(*blocked));
    }
    const auto segment = session_.state().segments.find(segmentID);
    if (segment == session_.state().segments.end() || !segment->second.removed) {
        throw AurenError::invalidInput("Those words are no longer deleted; reload and try again.");
    }
    if (!SpeakerTranscriptRetarget::canRestore(segmentID, session_.state().snapshot.run)) {
        throw AurenError::invalidInput(
            "The speakers were labelled again after these words were deleted, so no speaker turn is known to hold "
            "them; they stay deleted.");
    }
    // A restore names the whole segment through restoresRemoved, so the word range and the text
    // stay empty.
    TranscriptWordEdit::Request request{.segmentID = segmentID, .first = 0, .end = 0, .text = "",
                                        .verbatim = false, .restoresRemoved = true};
    // The segment as it stands now travels with the request; wordEditChange later sets it against
    // the current one.
    std::shared_ptr<Operation> operation = session_.queued(Operation::EditWords{std::move(request), segment->second});
    // Marks how far the word moves had been read at queueing, so that the save carries the request
    // only through later ones.
    operation->movesSeen = session_.editQueue().movesRead();
    return ReviewWordEditWait::waiter(std::move(operation), std::move(committed));
}

// The id is taken by value so that the coroutine owns it across its suspension.
Task<void> ReviewWordEdits::restoreDeletedWords(std::string segmentID) {
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    WordEditWaiter waiter = queueRestoreDeletedWords(segmentID);
    co_await waiter();
}

}  // namespace auren
