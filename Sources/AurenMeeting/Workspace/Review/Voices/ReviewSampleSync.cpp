// A review's voice-sample sync: one background sync of the people's
// voice samples after a quiet period, never two at once, held while edits
// are queued or a maintenance command holds the review, run to its end at
// close and recorded for the next review when the app quits.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoRules.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"

namespace auren {

namespace {

// Lets `flushSamples` wait for a run without caring how it went; the outcome is dealt with in
// `sampleSyncEnded`.
Task<void> sampleRunEnd(LaunchedTask<void> task) {
    try {
        co_await task;
    } catch (...) {
        // Only its end matters here.
    }
}

// `error` must not be null, since rethrowing a null pointer is undefined; `sampleSyncEnded` tests
// for that first.
bool isSyncCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The whole error is compared, sentence included, so an unavailable error with any other text does
// not count.
bool isForgottenVoicesRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        return failure == AurenError::unavailable(VoiceProfileService::sampleSyncForgottenSentence);
    } catch (...) {
        return false;
    }
}

// Leaves the batches behind: the sync and the pending record need only each person's epoch.
std::map<std::string, std::int64_t> sampleRequestEpochs(const std::map<std::string, ReviewEnrollRequest>& enroll) {
    std::map<std::string, std::int64_t> epochs;
    for (const auto& [person, request] : enroll) epochs[person] = request.epoch;
    return epochs;
}

}  // namespace

ReviewSampleSync::ReviewSampleSync(ReviewSession& session, std::shared_ptr<TaskTimer> clock, BootClock::duration delay,
                                   std::optional<PendingVoiceSamples> pending)
    : session_(session), samples_(std::move(clock), delay, std::move(pending)) {}

// Stops the wait but not a run: `sampleSyncRun` has its own copy of the work and holds the session
// weakly, so it can end without this object.
ReviewSampleSync::~ReviewSampleSync() { samples_.stopWait(); }

// Each call replaces the wait before it, so a burst of requests ends in one sync. With a delay of
// 10 seconds, requests at 0 and 6 seconds lead to a start at 16.
void ReviewSampleSync::scheduleSampleSync() {
    session_.requireMainThread();
    samples_.stopWait();
    const ReviewSession::State& state = session_.state();
    // Nothing is remembered when this returns early, so another call is needed once the obstacle
    // is gone. For a run in progress `sampleSyncEnded` makes that call.
    if (!samples_.owed() || session_.editQueue().closed() || state.backgroundStopped || !session_.editQueue().pauses().empty() || !session_.editQueue().operations().empty() ||
        samples_.run()) {
        return;
    }
    // The delay counts from this request, however late the task first runs.
    const std::shared_ptr<TaskTimer>& clock = samples_.clock();
    const BootClock::time_point deadline = clock->now() + samples_.delay();
    // The task gets a weak pointer, so a pending wait does not keep the session alive.
    samples_.waiting(launch(session_.main(), sampleWait(session_.weak_from_this(), clock, deadline)));
}

Task<void> ReviewSampleSync::sampleWait(std::weak_ptr<ReviewSession> weak, std::shared_ptr<TaskTimer> clock,
                                     BootClock::time_point deadline) {
    const bool woke = co_await sleepUntil(std::move(clock), deadline);
    const std::stop_token stop = co_await currentToken();
    // The stop token is looked at as well as the result of the sleep, so a wait that was called
    // off does not start a run even if the sleep reports waking.
    if (!woke || stop.stop_requested()) co_return;
    const std::shared_ptr<ReviewSession> session = weak.lock();
    if (!session) co_return;
    session->sampleSync().samples_.waitEnded();
    session->sampleSync().startSampleSync();
}

// What is owed stays owed: a run stopped here ends as a cancellation, which settles no request.
void ReviewSampleSync::holdSampleSync() {
    session_.requireMainThread();
    samples_.stopWait();
    samples_.stopRun();
}

void ReviewSampleSync::startSampleSync() {
    session_.requireMainThread();
    // Tested again because things may have changed during the wait. The edit queue is not
    // consulted, so a closed queue does not keep `flushSamples` from starting the last sync.
    if (!samples_.owed() || samples_.run() || session_.state().backgroundStopped || !session_.state().profiles) return;
    // The requests are copied as they stand now and come back to `sampleSyncEnded` with the run's
    // result, so that what this run was given can be told from what was asked meanwhile.
    SampleSyncWork work{.session = session_.state().session,
                        .extractor = session_.state().extractor,
                        .store = *session_.state().profiles,
                        .enroll = samples_.enroll(),
                        .request = samples_.requests(),
                        .env = session_.state().env};
    samples_.showSyncing(true, !work.enroll.empty());
    // Called through a local copy, so the callback stays alive even if it replaces the one in the
    // state.
    if (const auto onChange = session_.state().onChange) onChange();
    samples_.running(launch(session_.main(), sampleSyncRun(session_.weak_from_this(), std::move(work))));
}

Task<void> ReviewSampleSync::sampleSyncRun(std::weak_ptr<ReviewSession> weak, SampleSyncWork work) {
    std::exception_ptr error;
    try {
        // The lambda owns copies of all it uses, among them the shared extractor behind the raw
        // pointer, and so never reaches into the session, whose sync methods demand the main
        // thread.
        co_await ReviewOffload::cancellable([session = work.session, extractor = work.extractor,
                                             store = work.store, enroll = work.enroll,
                                             env = work.env](std::stop_token stop) {
            std::set<std::string> people;
            for (const auto& [person, request] : enroll) people.insert(person);
            VoiceProfileService::syncSamples({.session = session,
                                              .extractor = extractor.get(),
                                              .store = store,
                                              .enroll = std::move(people),
                                              .enrollEpochs = sampleRequestEpochs(enroll),
                                              .stop = std::move(stop),
                                              .env = env});
        });
    } catch (...) {
        // Kept for the single report below, where a null pointer means success.
        error = std::current_exception();
    }
    // With the session gone there is nobody to tell, and the result is dropped.
    if (const std::shared_ptr<ReviewSession> session = weak.lock()) {
        session->sampleSync().sampleSyncEnded(error, work.enroll, work.request);
    }
}

void ReviewSampleSync::sampleSyncEnded(std::exception_ptr error,
                                       const std::map<std::string, ReviewEnrollRequest>& enroll, std::int64_t request) {
    session_.requireMainThread();
    // A cancellation settles nothing; success and failure settle the requests.
    samples_.ended(enroll, request, !error || !isSyncCancellation(error));
    const std::string& sessionID = session_.state().snapshot.manifest.id;

    if (!error) {
        session_.state().voiceProblem.reset();
        // A request made during the run is still owed, so the pending record is removed only when
        // nothing is left.
        if (!samples_.owed()) samples_.clearPending(sessionID);
    } else if (isSyncCancellation(error)) {
        // The shown problem and the pending record are left alone, as a stopped run says nothing
        // about either.
        session_.log().info("Session %{public}s: voice sample sync stopped for a newer change", {sessionID});
    } else {
        const std::string description = errorDescription(error);
        session_.state().voiceProblem = std::string(enroll.empty() ? sampleNotUpdated : voiceNotLearned) + description;
        session_.log().error("Session %{public}s: voice samples not brought in step (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(error)});
        // A failure while the edit queue is open, or a refusal because voices were forgotten,
        // removes the record. Any other failure after the queue has closed writes one with this
        // run's epochs and its error, which `resumePendingSamples` picks up in a later review.
        if (!session_.editQueue().closed() || isForgottenVoicesRefusal(error)) {
            samples_.clearPending(sessionID);
        } else {
            if (samples_.pending()) {
                samples_.recordPending(sessionID, {sampleRequestEpochs(enroll), description});
            }
            session_.log().error(
                "Session %{public}s: voice sample sync failed while the review closed; recorded for the next review",
                {sessionID});
        }
    }
    // Picks up what was asked for during the run or left owed by a cancellation. The callback
    // comes last so that it sees the settled state.
    scheduleSampleSync();
    if (const auto onChange = session_.state().onChange) onChange();
}

Task<void> ReviewSampleSync::flushSamples() {
    session_.requireMainThread();
    // Keeps the session, and this object with it, alive across the suspensions below.
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    samples_.stopWait();
    // The task is passed by value, so it can be awaited to its end even when `samples_` lets go of
    // its own.
    if (samples_.run()) co_await sampleRunEnd(*samples_.run());
    // The finished run may have been cancelled or may have missed later requests, so one more is
    // started at once, without the quiet period.
    if (samples_.owed() && !samples_.run()) {
        startSampleSync();
        // Checked once more because `startSampleSync` may decline, for instance without a people
        // store.
        if (samples_.run()) co_await sampleRunEnd(*samples_.run());
    }
}

void ReviewSampleSync::stopBackgroundWork() {
    session_.requireMainThread();
    // Written before anything is stopped, while the requests are still owed; the cancellation that
    // follows does not remove the record. The absent problem marks a review that simply closed.
    if (samples_.owed() && session_.state().profiles && samples_.pending()) {
        samples_.recordPending(session_.state().snapshot.manifest.id,
                               {sampleRequestEpochs(samples_.enroll()), std::nullopt});
    }
    // Set before the run is stopped, so that the rescheduling in `sampleSyncEnded` finds it and
    // starts no new wait.
    session_.state().backgroundStopped = true;
    samples_.stopWait();
    samples_.stopRun();
    session_.voiceAnalyser().stopVoicePass();
}

void ReviewSampleSync::resumePendingSamples() {
    session_.requireMainThread();
    if (!session_.state().profiles || !samples_.pending()) return;
    const std::string& sessionID = session_.state().snapshot.manifest.id;
    const std::optional<PendingVoiceSamples::Entry> entry = samples_.pending()->entry(sessionID);
    if (!entry) return;

    ReviewVoiceSamples::Enroll enroll = samples_.enroll();
    for (const auto& [person, epoch] : entry->enroll) {
        // Replaces a request this review may already hold for the same person, taking the recorded
        // epoch so that a forget since the earlier review still counts.
        enroll[person] = ReviewEnrollRequest{epoch, {ReviewEnrollRequest::earlierReview}};
    }
    samples_.setEnroll(std::move(enroll));
    // An entry with one person and the problem "X." gives "When this meeting's review last closed,
    // a voice could not be learned; trying again. X."
    std::string problem = "When this meeting's review last closed, ";
    problem += entry->enroll.empty() ? "the voice samples learned from this meeting could not be updated"
                                     : "a voice could not be learned";
    problem += "; trying again.";
    if (entry->problem) problem += " " + *entry->problem;
    session_.state().voiceProblem = std::move(problem);
    session_.log().notice("Session %{public}s: running a voice sample sync an earlier review could not finish",
                          {sessionID});

    // The record is not removed here but by `sampleSyncEnded`, so if the app quits before the sync
    // has ended, the next review still finds it.
    samples_.oweSync();
    session_.engine()->scheduleSampleSync(session_);
}

void ReviewSampleSync::owe(const std::set<std::string>& people, bool learn, std::int64_t epoch,
                        const std::optional<std::string>& batch) {
    session_.requireMainThread();
    samples_.setEnroll(ReviewSaveRules::owed(samples_.enroll(), people, learn, epoch, batch));
    // Without a people store the requests are still noted, but no sync becomes owed.
    if (!session_.state().profiles) return;
    samples_.oweSync();
    session_.engine()->scheduleSampleSync(session_);
}

// Changes only the noted requests: a sync already owed stays owed, and a run in progress goes on
// with the copy it was given.
void ReviewSampleSync::withdraw(const std::string& batchID, const std::vector<std::string>& people) {
    session_.requireMainThread();
    samples_.setEnroll(ReviewUndoRules::withdrawn(samples_.enroll(), batchID, people));
}

}  // namespace auren
