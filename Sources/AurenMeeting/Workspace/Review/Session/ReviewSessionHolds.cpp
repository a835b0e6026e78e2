// ReviewSession stepping aside for a maintenance command's hold and coming
// back when it ends, and its closing.

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

namespace {

// Puts a review's export timer, voice work and sample sync to rest, and waits for what is already
// running. pause and close share one order: the typed edit is queued first, then the hold is
// recorded or the queue closed, then an export rewrite is queued behind the edit and awaited.
// resume rereads while its hold still stands, then restarts the background work. Cancelling the
// timer leaves the pending flag alone, which tells resume that a rewrite is owed.
void stopReviewExportWait(ReviewExportScheduler& exports) {
    if (exports.timer) exports.timer->cancel();
    exports.timer.reset();
}

// Taken by value, so the handle lives in this coroutine's frame even if its owner lets go of its
// own during the wait.
Task<void> awaitedEnd(LaunchedTask<void> task) {
    try {
        co_await task;
    } catch (...) {
        // Only its end matters here.
    }
}

}  // namespace

// Returns a note carrying the typed text when that edit was refused, failed or is still waiting,
// and nothing otherwise. A repeated call with the same hold queues no edit and adds no pause, but
// still waits for the running work.
Task<std::optional<std::string>> ReviewSession::pause(ReviewMaintenance::Hold hold, std::string reason,
                                                      std::optional<TypedEdit> typed) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (editQueue_.closed()) co_return std::nullopt;

    // Queued before the hold is recorded, so that it meets the checks of an
    // editable review.
    std::shared_ptr<Operation> edit;
    // Kept instead of thrown, so that a refused edit does not stop the hold from being recorded;
    // it is reported at the end.
    std::exception_ptr refused;
    if (typed && !editQueue_.holds(hold)) {
        try {
            edit = wordEdits_.queuedWordEdit(
                {.words = typed->words, .text = typed->text, .seen = typed->seen, .expecting = typed->expected});
        } catch (...) {
            refused = std::current_exception();
        }
    }

    if (!editQueue_.holds(hold)) {
        editQueue_.addPause({hold, std::move(reason)});
        stopReviewExportWait(*state_.exports);  // what is owed stays owed
        if (state_.voiceAnalysis.isRunning()) {
            voiceAnalyser_.voices().keepStopped();
            engine_->dropVoices(*this);
        }
        engine_->holdSampleSync(*this);
        // Called through a copy, so a callback that assigns a new onChange does not destroy the
        // function it is running in.
        if (const auto onChange = state_.onChange) onChange();
        log().info("Session %{public}s: review paused for a maintenance command", {state_.snapshot.manifest.id});
    }

    // Outside the check above, so a second call made during this wait also waits for the stopped
    // pass.
    if (voiceAnalyser_.voices().stoppedPass()) {
        co_await awaitedEnd(*voiceAnalyser_.voices().stoppedPass());
        voiceAnalyser_.voices().stoppedEnded();
    }
    if (sampleSync_.samples().run()) co_await awaitedEnd(*sampleSync_.samples().run());
    {
        Task<void> rewrite = Operation::wait(queued(Operation::Exports{}));
        try {
            co_await std::move(rewrite);
        } catch (...) {
            // The scheduler keeps the rewrite's problem.
        }
    }

    if (!typed) co_return std::nullopt;
    if (refused) co_return TranscriptWordEdit::withTyped(errorDescription(refused), typed->text);
    if (!edit) co_return std::nullopt;
    if (!edit->lifecycle.isFinished()) co_return ReviewQueueRules::waitingNote(typed->text);
    // Two tests, because a result can be set and still be a null exception pointer, which means no
    // failure.
    if (edit->result && *edit->result) {
        co_return TranscriptWordEdit::withTyped(errorDescription(*edit->result), typed->text);
    }
    co_return std::nullopt;
}

Task<void> ReviewSession::resume(ReviewMaintenance::Hold hold) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (!editQueue_.holds(hold)) co_return;

    if (!editQueue_.closed()) {
        // Reread before the pause ends, so that editing resumes on the labels as they now stand in
        // the files.
        Task<void> reread = Operation::wait(queued(Operation::Reload{}));
        try {
            co_await std::move(reread);
        } catch (...) {
            // A failed reread shows as the reload problem.
        }
    }
    editQueue_.endPauses(hold);
    // Holds can overlap: with two recorded, ending the first leaves one pause, and background work
    // stays stopped until the second ends too.
    if (editQueue_.pauses().empty()) {
        if (state_.exports->pending) state_.exports->schedule();
        engine_->updateVoiceAnalysis(*this);
        engine_->scheduleSampleSync(*this);
    }
    if (const auto onChange = state_.onChange) onChange();
    log().info("Session %{public}s: review resumed after a maintenance command", {state_.snapshot.manifest.id});
}

Task<void> ReviewSession::close(std::optional<TypedEdit> typed) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    // A second close returns at once, without waiting for the first to finish.
    if (editQueue_.closed()) co_return;
    const std::string sessionID = state_.snapshot.manifest.id;

    std::shared_ptr<Operation> edit;
    if (typed) {
        try {
            edit = wordEdits_.queuedWordEdit(
                {.words = typed->words, .text = typed->text, .seen = typed->seen, .expecting = typed->expected});
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            log().error("Session %{public}s: the edit open at close was not saved (%{public}s)",
                        {sessionID, ProcessSpawner::logCategory(error)});
            state_.refusedAtClose = FailedWordEdit{TranscriptWordEdit::cleaned(typed->text), errorDescription(error)};
        }
    }

    // Gathered before the queue closes and after the typed edit joined it, so that edit is
    // included; the shared pointers keep these operations readable once they leave the queue.
    state_.closingWordEdits.clear();
    for (const auto& operation : editQueue_.operations()) {
        if (!operation->lifecycle.isFinished() && std::holds_alternative<Operation::EditWords>(operation->kind)) {
            state_.closingWordEdits.push_back(operation);
        }
    }
    editQueue_.close();
    stopReviewExportWait(*state_.exports);
    wordCheckReads_.cancelRead();

    {
        Task<void> rewrite = Operation::wait(queued(Operation::Exports{}));
        try {
            co_await std::move(rewrite);
        } catch (...) {
            log().error("Session %{public}s: exports not rewritten at close (%{public}s)",
                        {sessionID, ProcessSpawner::logCategory(std::current_exception())});
        }
    }

    // What the rewrite's wait left behind is finished with a refusal, so that its waiters are
    // released.
    const auto left = ReviewQueueRules::leftAtClose(editQueue_.operations());
    if (!left.empty()) {
        dropQueued(left, [](const Operation& operation) {
            return std::make_exception_ptr(AurenError::unavailable(ReviewQueueRules::closedRefusal(operation)));
        });
    }
    // Read after the drop, which gives a dropped edit its result as well.
    if (edit && edit->result && *edit->result) {
        log().error("Session %{public}s: the edit open at close was not saved (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(*edit->result)});
    }

    co_await correctionLearning_.learn(
        {.session = state_.session,
         .sessionID = state_.snapshot.manifest.id,
         .shown = [this]() -> const SpeakerSessionSnapshot& { return state_.snapshot; },
         .unread = [this] { return state_.reloadProblem.has_value(); },
         .reread = [this] { return labelRereads_.loadSnapshot(); },
         .env = state_.env});
    // The handle is copied before the pass is stopped, so its end can still be awaited below
    // whatever the analyser then keeps.
    const std::optional<LaunchedTask<void>> voice = voiceAnalyser_.voices().task();
    engine_->stopVoicePass(*this);
    co_await engine_->flushSamples(keep);
    engine_->dropVoices(*this);
    if (voice) co_await awaitedEnd(*voice);
    log().info("Session %{public}s: review closed", {sessionID});
}

}  // namespace auren
