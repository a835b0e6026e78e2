// A review taking back saved speaker and people changes: one batch at a
// time by revert lines (or the editor's undo-last step for the newest), the
// voice-learning requests of undone links, a failed undo's entry put back,
// and the revisions restored copies stand in for.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorKind.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

namespace {

// The undo failed after saving: an AurenError of case `incomplete`.
bool undoFailureSaved(const std::exception_ptr& error) { return errorKind(error) == AurenError::Kind::incomplete; }

}  // namespace

// Plans the undo on the labels held after the people reread, and gives the worker that same copy,
// so the lines to take back and the labels they are judged against belong together. The operation
// is left unnamed and not passed to adoption, so the undo's own batch is not recorded on it.
Task<void> ReviewSaves::undoBatch(std::string batchID, std::shared_ptr<Operation>) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    co_await reloadPeople();
    // Without saved labels there is nothing to plan against, and the undo ends quietly without an
    // error.
    if (!session_.state().savedProjection) co_return;

    const SpeakerProjection view = *session_.state().savedProjection;
    const ReviewUndoRules::BatchUndo plan =
        ReviewUndoRules::plan(batchID, view, session_.state().snapshot.journal.edits);
    const std::string sessionID = session_.state().snapshot.manifest.id;
    // Not an error, so a loop over several batches can go on. This is how a repeated undo passes
    // over batches that its first attempt already took back.
    if (plan.live.empty()) {
        session_.log().notice("Session %{public}s: " + std::string(ReviewUndoRules::noLongerInEffect), {sessionID});
        co_return;
    }

    Task<Outcome<SpeakerEditResult>> undoing = ReviewOffload::detachedResult(
        [plan, view, session = session_.state().session, names = session_.state().profileNames,
         profiles = session_.state().profiles, env = session_.state().env](std::stop_token) {
            const SpeakerProfileStore* store = profiles ? &*profiles : nullptr;
            // undoLast is given no batch and picks the newest itself, so it fits just when the
            // plan says this batch is the newest. For an older batch it would take back the wrong
            // lines.
            if (plan.newest) return SpeakerEditor::undoLast(view, session, "app", false, store, env);
            std::vector<SpeakerEditAction> reverts;
            for (const std::string& editID : plan.live) {
                reverts.push_back(SpeakerEditAction{SpeakerEditAction::Revert{editID}});
            }
            SpeakerEditor::SaveOptions options{.env = env};
            options.profileNames = names;
            options.profiles = store;
            return SpeakerEditor::apply(reverts, view, session, "app", false, options);
        });
    auto undone = co_await std::move(undoing);
    // Built from the same live lines as the reverts, so adoption can tell this undo from other
    // batches in the journal.
    const Operation::Claim matching = [live = plan.live](const std::vector<SpeakerEdit>& lines) {
        return ReviewUndoRules::isRevertOf(lines, live);
    };

    if (auto* failure = std::get_if<std::exception_ptr>(&undone)) {
        // Must come before the failure step, which throws. If the undo was not saved, the links
        // still stand and so do their voice requests.
        if (undoFailureSaved(*failure)) session_.sampleSync().withdraw(batchID, plan.linkedPeople);
        co_await handleFailure({.error = *failure, .refreshSamples = true, .matching = matching});
        co_return;
    }

    SpeakerEditResult& result = std::get<0>(undone);
    std::optional<SpeakerSessionSnapshot> adopted;
    // After undoLast the labels are read afresh; if that read fails, the snapshot the editor
    // returned is used, so a saved undo is still adopted.
    if (plan.newest) adopted = co_await rereadAfterSave();
    if (!adopted) adopted = std::move(result.snapshot);
    if (session_.labelRereads().adopt({.fresh = std::move(*adopted), .matching = matching})) {
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.state().exports->schedule();
    }
    // Withdrawn whether or not adoption took the labels, since the links are already undone in the
    // journal.
    session_.sampleSync().withdraw(batchID, plan.linkedPeople);
    if (result.needsSampleRefresh && session_.state().profiles) session_.engine()->scheduleSampleSync(session_);
}

// Looks the id up among the queue's restored copies, so that a recorded revision can be compared
// with the transcript shown now.
std::string ReviewSaves::currentStandIn(const std::string& id) const {
    session_.requireMainThread();
    return ReviewUndoRules::standIn(session_.editQueue().restoredCopies(), id);
}

// Puts back what the failed undo was to take back, provided it would still fit the labels and
// words now shown. Otherwise it returns without a log line, and the undo is not offered again.
void ReviewSaves::restoreUndo(const Operation& op, std::exception_ptr error) {
    session_.requireMainThread();
    const auto* undo = std::get_if<Operation::Undo>(&op.kind);
    // A null error is accepted and counts as nothing saved. After an incomplete error the undo is
    // already in the journal, and offering it again would repeat it.
    if (!undo || op.savedUnreloaded || (error && undoFailureSaved(error))) return;

    std::optional<std::string> snapshotRun;
    if (session_.state().snapshot.run) snapshotRun = session_.state().snapshot.run->id;
    const bool sameRun = ReviewUndoRules::sameRun(session_.editQueue().turnKeepingRuns(), snapshotRun, op.runID);
    // A change without a word edit passes at once. Otherwise the revision it produced, or the copy
    // standing in for it, must be the transcript shown now.
    const auto wordsStillTheirs = [&](const std::optional<WordEditUndo>& wordEdit) {
        return !wordEdit || currentStandIn(wordEdit->edited) == session_.state().snapshot.transcript.id;
    };

    if (const auto* target = std::get_if<std::shared_ptr<Operation>>(&undo->target.value)) {
        Operation& running = **target;
        // Cleared before the checks below: the undo failed, so the operation counts as not undone
        // even if it does not return to the stack.
        running.undone = false;
        // An operation with neither batches nor a word edit has nothing to take back, so no entry
        // is made for it.
        if (running.savedUnreloaded || (running.batches.empty() && !running.wordEdit) || !sameRun) return;
        if (!wordsStillTheirs(running.wordEdit)) return;
        session_.undoStack().push(running.batches, running.wordEdit);
    } else {
        // This entry had already left its operation behind, so it is restored whole instead of
        // being built from batches and words.
        const UndoEntry& entry = std::get<UndoEntry>(undo->target.value);
        if (!sameRun || !wordsStillTheirs(entry.wordEdit)) return;
        session_.undoStack().restore(entry);
    }
    session_.log().info("Session %{public}s: " + std::string(ReviewUndoRules::undoFailed),
                        {session_.state().snapshot.manifest.id});
}

}  // namespace auren
