/*
 * Runs a review's edit queue as a loop of pick, run, finish and show, all on one session's state.
 * Starting the drain launches a coroutine that asks ReviewQueueRules for the next operation,
 * awaits the runner, records the outcome, and then rebuilds the shown labels before it picks
 * again. Both the loop and the projection rebuild read the queue afresh, so an operation must
 * leave the queue before the rebuild. Voice and sample requests are passed straight on to the
 * session's own parts.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

std::shared_ptr<ReviewQueueEngine> ReviewQueueEngine::make(ReviewRunner runner) {
    return std::shared_ptr<ReviewQueueEngine>(new ReviewQueueEngine(std::move(runner)));
}

void ReviewQueueEngine::startDraining(const std::shared_ptr<ReviewSession>& session) {
    // The session has set `draining`; the task clears it once nothing may run.
    launch(session->main(), drain(weak_from_this(), session));
}

// Static, with weak pointers as parameters, so the coroutine frame alone keeps neither engine nor
// session alive. Each turn locks both and holds them across the await; if either is gone at the
// next turn, the loop just ends.
Task<void> ReviewQueueEngine::drain(std::weak_ptr<ReviewQueueEngine> weakEngine,
                                    std::weak_ptr<ReviewSession> weakSession) {
    while (true) {
        const auto engine = weakEngine.lock();
        const auto session = weakSession.lock();
        if (!engine || !session) co_return;
        auto& state = session->state();

        const auto operation = ReviewQueueRules::next(session->editQueue().operations(), state.reloadProblem.has_value());
        // None does not mean an empty queue. With a reload problem set and only a word edit
        // queued, next gives nothing, the edit stays where it is, and a later startDraining has to
        // pick it up.
        if (!operation) {
            session->editQueue().drained();
            engine->updateVoiceAnalysis(*session);
            engine->scheduleSampleSync(*session);
            session->voiceAnalyser().considerAutoMerge();
            co_return;
        }
        if (operation->lifecycle == ReviewOperation::Lifecycle::queued()) {
            operation->lifecycle = ReviewOperation::Lifecycle::running();
        }
        state.activity = engine->activityText(*session, *operation);
        // The callback is copied before the call, so it stays alive even if it replaces
        // state.onChange while it runs.
        if (const auto onChange = state.onChange) onChange();

        // Whatever the runner throws is kept as this operation's outcome and handed to finish, so
        // the loop goes on to the next operation.
        std::exception_ptr error;
        try {
            co_await engine->run(session, operation);
        } catch (...) {
            error = std::current_exception();
        }
        finish(*session, operation, error);
        // Must follow finish: the projection is rebuilt from the queue and the unreloaded list,
        // which finish has just changed.
        engine->settled(*session);
    }
}

Task<void> ReviewQueueEngine::run(std::shared_ptr<ReviewSession> session,
                                  std::shared_ptr<ReviewOperation> operation) const {
    // The copy lives in this coroutine's frame, so the callable outlasts the suspended call it
    // started.
    const ReviewRunner runner = runner_;
    if (!runner) throw AurenError::unavailable(noRunner);
    co_await runner(std::move(session), std::move(operation));
}

ReviewRunner ReviewQueueEngine::rereadRunner(ReviewRunner others) {
    // The lambda is no coroutine itself. It copies `others` into the parameters of runReread, so
    // the task it returns does not depend on the closure staying alive.
    return [others = std::move(others)](std::shared_ptr<ReviewSession> session,
                                        std::shared_ptr<ReviewOperation> operation) {
        return runReread(others, std::move(session), std::move(operation));
    };
}

Task<void> ReviewQueueEngine::runReread(ReviewRunner others, std::shared_ptr<ReviewSession> session,
                                        std::shared_ptr<ReviewOperation> operation) {
    if (std::holds_alternative<ReviewOperation::Reload>(operation->kind)) {
        co_await session->labelRereads().reloadLabels();
    } else if (std::holds_alternative<ReviewOperation::Exports>(operation->kind)) {
        co_await session->exportFiles().regenerate();
    } else {
        if (!others) throw AurenError::unavailable(noRunner);
        co_await others(std::move(session), std::move(operation));
    }
}

ReviewRunner ReviewQueueEngine::sessionRunner() {
    return [](std::shared_ptr<ReviewSession> session, std::shared_ptr<ReviewOperation> operation) {
        return runBySession(std::move(session), std::move(operation));
    };
}

Task<void> ReviewQueueEngine::runBySession(std::shared_ptr<ReviewSession> session,
                                           std::shared_ptr<ReviewOperation> operation) {
    Task<void> running = session->saves().run(std::move(operation));
    co_await std::move(running);
}

void ReviewQueueEngine::finish(ReviewSession& session, const std::shared_ptr<ReviewOperation>& operation,
                               std::exception_ptr error) {
    // The order matters: the operation leaves the queue, its unreloaded or undo record is made, a
    // failed undo is put back, and only then is the outcome set. Whoever waits on the operation
    // therefore finds the queue and the undo stack already settled.
    session.editQueue().remove(operation);
    if (operation->savedUnreloaded) {
        // Its undo entry waits until the labels are reread.
        session.editQueue().markUnreloaded(operation);
    } else if (ReviewQueueRules::leavesUndoEntry(*operation)) {
        session.undoStack().push(operation->batches, operation->wordEdit);
    }
    if (error) session.saves().restoreUndo(*operation, error);
    operation->finish(error);
}

void ReviewQueueEngine::settled(ReviewSession& session) {
    recomputeProjection(session);
    auto& state = session.state();
    if (session.editQueue().operations().empty()) {
        state.activity.reset();
    } else if (session.editQueue().operations().front()->lifecycle == ReviewOperation::Lifecycle::queued()) {
        state.activity = activityText(session, *session.editQueue().operations().front());
    }
    if (const auto onChange = state.onChange) onChange();
}

void ReviewQueueEngine::recomputeProjection(ReviewSession& session) {
    auto& state = session.state();
    // Starts over from the saved projection each time, so an operation that failed or was undone
    // vanishes from the labels simply by adding no actions. Without a saved projection, nothing is
    // shown and no edit has an owner.
    std::optional<SpeakerProjection> shown = state.savedProjection;
    std::map<std::string, std::weak_ptr<ReviewOperation>> owners;
    if (shown) {
        // Copies: display actions are worked out on the lists as they stand.
        std::vector<std::shared_ptr<ReviewOperation>> operations = session.editQueue().unreloaded();
        operations.insert(operations.end(), session.editQueue().operations().begin(), session.editQueue().operations().end());
        const ReviewQueueDisplay display = session.queueDisplay();
        for (const auto& operation : operations) {
            for (const auto& [action, editID] : display.displayActions(*operation)) {
                // The action is tried on a separate result. If that result lists the edit as stale
                // and the operation is unreloaded, it is dropped and `shown` stays as it was; a
                // queued operation's action is kept even when stale.
                SpeakerProjection applied = shown->applying(action, editID);
                if (operation->savedUnreloaded &&
                    std::any_of(applied.staleEdits.begin(), applied.staleEdits.end(),
                                [&](const StaleEdit& stale) { return stale.editID == editID; })) {
                    continue;
                }
                shown = std::move(applied);
                owners[editID] = operation;
            }
        }
    }
    // The labels are set before the voices are refreshed, because the voices are brought in step
    // with what is shown. The owner map is replaced as a whole, since the ids of undo reverts
    // change with each rebuild.
    session.show(std::move(shown));
    session.editQueue().setOptimisticOwners(std::move(owners));
    session.voiceAnalyser().refreshVoicesForProjection();
    session.voiceAnalyser().refreshVoiceMatches();
}

std::optional<std::string> ReviewQueueEngine::activityText(const ReviewSession& session,
                                                           const ReviewOperation& operation) const {
    return ReviewQueueRules::activityText(operation.kind, session.exports().pending);
}

void ReviewQueueEngine::holdSampleSync(ReviewSession& session) { session.sampleSync().holdSampleSync(); }
void ReviewQueueEngine::scheduleSampleSync(ReviewSession& session) { session.sampleSync().scheduleSampleSync(); }

void ReviewQueueEngine::dropVoices(ReviewSession& session) { session.voiceAnalyser().forgetVoices(); }

LaunchedTask<void> ReviewQueueEngine::startVoicePass(const std::shared_ptr<ReviewSession>& session,
                                                     ReviewVoicePass pass) {
    return launch(session->main(),
                  ReviewVoiceAnalyser::voicePass(session, session->state().voiceCache, std::move(pass)));
}

void ReviewQueueEngine::updateVoiceAnalysis(ReviewSession& session) { session.voiceAnalyser().updateVoiceAnalysis(); }
void ReviewQueueEngine::stopVoicePass(ReviewSession& session) { session.voiceAnalyser().stopVoicePass(); }

// A coroutine, not a plain forward: its frame holds the session until the flush has ended.
Task<void> ReviewQueueEngine::flushSamples(std::shared_ptr<ReviewSession> session) {
    co_await session->sampleSync().flushSamples();
}

}  // namespace auren
