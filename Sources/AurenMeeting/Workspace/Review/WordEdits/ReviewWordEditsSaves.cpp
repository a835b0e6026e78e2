// A review saving the word edits the engine runs: a retyped, deleted
// or restored stretch carried onto the words of now and published as a new
// revision with its speaker head, its undo, what a committed fix revert
// leaves, and the queued splits a word change refuses.

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordSaveRules.hpp"

namespace auren {

// Turns edits and undos into a WordChange, whose callbacks publishWordChange drives: work runs off
// the main thread, committed records the result in the session, and recover reads what a partly
// saved publication achieved. An edit is carried over the word moves made since it was queued,
// whereas an undo is refused once the transcript has moved on. Each commit notes its own word
// move, which later saves use to carry operations still waiting, and then drops the queued splits
// it has upset. The ids and words are read when the change is built, so it is published straight
// afterwards.
ReviewWordEdits::WordChange<SessionWordEdit::Outcome> ReviewWordEdits::wordEditChange(
    const TranscriptWordEdit::Request& request, const TranscriptSegment& segment, std::shared_ptr<Operation> op) {
    session_.requireMainThread();
    // Reads op before it is moved into the committed callback below.
    const std::vector<ReviewWordMove> later =
        ReviewWordSaveRules::laterMoves(session_.editQueue().wordMoves(), op->movesSeen, request.segmentID);
    const auto found = session_.state().segments.find(request.segmentID);
    // A segment that has gone is passed as null, leaving it to carried to decide on the request.
    const TranscriptSegment* current = found == session_.state().segments.end() ? nullptr : &found->second;
    ReviewWordSaveRules::Carried carried = ReviewWordSaveRules::carried(request, segment, current, later);
    // From here on carried.request holds a value, which both callbacks below copy.
    if (!carried.request) throw AurenError::invalidInput(std::move(carried.refusal));
    if (!session_.state().snapshot.run) throw AurenError::invalidInput(std::string(ReviewWordSaveRules::editWithoutLabels));

    // The current ids, not those from when the edit was queued, are what the edit is published
    // against.
    const std::string transcriptID = session_.state().snapshot.transcript.id;
    const std::string runID = session_.state().snapshot.run->id;
    WordChange<SessionWordEdit::Outcome> change;
    change.what = "The words were edited";
    change.transcriptID = transcriptID;
    change.runID = runID;
    change.recover = [](const SessionWordEdit::IncompletePublication& incomplete) { return incomplete.outcome(); };
    // The weak pointer keeps the callback from prolonging the session's life. publishWordChange
    // holds a strong one while it calls this.
    change.committed = [weak = session_.weak_from_this(), op = std::move(op), request = *carried.request, transcriptID,
                        runID](std::optional<SessionWordEdit::Outcome> outcome) {
        const std::shared_ptr<ReviewSession> self = weak.lock();
        // An empty outcome leaves no move, result or undo behind, since there is no new revision
        // to tie them to.
        if (!self || !outcome) return;
        ReviewEditQueue& queue = self->editQueue();
        queue.noteTurnKeepingRun(outcome->runID, runID);
        queue.noteOwnTranscript(outcome->transcriptID);
        // Uses the carried request's text, the one that was published.
        op->wordEditResult = ReviewWordSaveRules::savedEdit(*outcome, request.text);
        // Keeps the transcript ids from before and after the edit: wordUndoChange checks the
        // second against the shown transcript and restores the first.
        op->wordEdit = WordEditUndo{transcriptID, outcome->transcriptID, request.segmentID, outcome->move,
                                    outcome->labelsMove};
        queue.noteWordMove(outcome->move);
        self->wordEdits().refuseQueuedSplits(request.segmentID);
    };
    // Everything is captured by value because this runs on a worker, away from the session's
    // main-thread state.
    change.work = [session = session_.state().session, request = *carried.request, transcriptID, runID,
                   beforeStep = session_.hooks().beforePublishStep, env = session_.state().env](std::stop_token stop) {
        return SessionWordEdit::run({session, request, transcriptID, runID, env.get().wallNow(),
                                     {.env = env, .beforeStep = beforeStep}},
                                    stop);
    };
    return change;
}

// request and segment are by value so that they live in the coroutine; op ends up in the change's
// committed callback.
Task<void> ReviewWordEdits::saveWordEdit(TranscriptWordEdit::Request request, TranscriptSegment segment,
                                       std::shared_ptr<Operation> op) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    WordChange<SessionWordEdit::Outcome> change = wordEditChange(request, segment, std::move(op));
    const std::string sessionID = session_.state().snapshot.manifest.id;
    const std::optional<SessionWordEdit::Outcome> outcome = co_await publishWordChange(std::move(change));
    // publishWordChange gives nothing back when the edit would change no words, which is not an
    // error.
    if (outcome) {
        session_.log().info("Session %{public}s: words edited in review", {sessionID});
    } else {
        session_.log().info("Session %{public}s: a word edit would leave the words as they are; not saved", {sessionID});
    }
}

ReviewWordEdits::WordChange<SessionWordEdit::Restored> ReviewWordEdits::wordUndoChange(const WordEditUndo& undo) {
    session_.requireMainThread();
    // Allowed only while the shown transcript is the one the edit made, or the one that
    // currentStandIn gives for it. Otherwise the undo would overwrite later changes.
    if (session_.saves().currentStandIn(undo.edited) != session_.state().snapshot.transcript.id) {
        throw AurenError::invalidInput(std::string(ReviewWordSaveRules::transcriptChangedSince));
    }
    if (!session_.state().snapshot.run) throw AurenError::invalidInput(std::string(ReviewWordSaveRules::undoWithoutLabels));

    const std::string transcriptID = session_.state().snapshot.transcript.id;
    const std::string runID = session_.state().snapshot.run->id;
    WordChange<SessionWordEdit::Restored> change;
    change.what = "The edit was undone";
    change.transcriptID = transcriptID;
    change.runID = runID;
    change.recover = [](const SessionWordEdit::IncompletePublication& incomplete) { return incomplete.restored(); };
    change.committed = [weak = session_.weak_from_this(), undo, runID](std::optional<SessionWordEdit::Restored> restored) {
        const std::shared_ptr<ReviewSession> self = weak.lock();
        // Unlike an edit's commit, this goes on without a result, so that the move back is still
        // noted.
        if (!self) return;
        ReviewEditQueue& queue = self->editQueue();
        if (restored) {
            // With edits from T1 to T2 and from T2 to T3, undoing the second publishes T4 and
            // notes it as a copy of T2, the id that the first edit's undo entry holds as its
            // edited transcript.
            queue.noteRestoredCopy(undo.previous, restored->transcriptID);
            queue.noteTurnKeepingRun(restored->runID, runID);
            queue.noteOwnTranscript(restored->transcriptID);
        }
        // The words moved back even when the undo was saved only in part.
        queue.noteWordMove(undo.move.inverse());
        self->wordEdits().refuseQueuedSplits(undo.segmentID);
    };
    change.work = [session = session_.state().session, undo, transcriptID, runID,
                   beforeStep = session_.hooks().beforePublishStep, env = session_.state().env](std::stop_token stop)
        -> std::optional<SessionWordEdit::Restored> {
        // Brings back undo.previous but names the current transcript and run as the ones being
        // replaced; labelsMove is the label change recorded with the edit.
        return SessionWordEdit::restore({session, {undo.previous, transcriptID, runID, undo.labelsMove},
                                         env.get().wallNow(), {.env = env, .beforeStep = beforeStep}},
                                        stop);
    };
    return change;
}

Task<void> ReviewWordEdits::undoWordEdit(WordEditUndo undo) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    co_await publishWordChange(wordUndoChange(undo));
}

// Called by publishFixRevert once an outcome is known and before the labels are reread.
void ReviewWordEdits::revertCommitted(const SessionWordFixRevert::Outcome& outcome) {
    session_.requireMainThread();
    // The outcome may name no transcript; its word move is noted in either case.
    if (outcome.transcriptID) session_.editQueue().noteOwnTranscript(*outcome.transcriptID);
    session_.editQueue().noteWordMove(outcome.move);
    refuseQueuedSplits(outcome.move.segmentID);
    // A word edit made before the revert can no longer be undone.
    session_.undoStack().replace(ReviewWordSaveRules::withoutWordEdits(session_.undoStack().entries()));
}

// Drops the queued splits that movedSplits picks for this segment, because their word positions
// were chosen before the words changed. The user is told to split again.
void ReviewWordEdits::refuseQueuedSplits(const std::string& segmentID) {
    session_.requireMainThread();
    const std::vector<std::shared_ptr<Operation>> moved = ReviewWordSaveRules::movedSplits(session_.editQueue().operations(), segmentID);
    if (moved.empty()) return;
    // The callback builds a separate error for each dropped operation.
    session_.dropQueued(moved, [](const Operation&) {
        return std::make_exception_ptr(AurenError::invalidInput(std::string(ReviewWordSaveRules::splitAgain)));
    });
}

}  // namespace auren
