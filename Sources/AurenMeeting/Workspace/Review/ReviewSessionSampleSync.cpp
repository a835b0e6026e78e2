// ReviewSession's voice-sample sync: one background sync of the people's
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
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"

namespace auren {

namespace {

// Syncs voice samples in the background once a delay has passed without a newer request.
// scheduleSampleSync starts the wait, sampleWait leads to startSampleSync, and sampleSyncEnded
// settles the result and schedules again for what is still owed. The wait and the run hold the
// session weakly, so neither keeps a discarded review alive. flushSamples runs owed work to its
// end, whereas stopBackgroundWork records it for later and stops.
Task<void> sampleRunEnd(LaunchedTask<void> task) {
    try {
        co_await task;
    } catch (...) {
        // Only its end matters here.
    }
}

// The exception's type is found by rethrowing it, so the pointer must not be null; sampleSyncEnded
// tests for that first.
bool isSyncCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Compares with this one error, so an unavailable error with another message does not count as the
// refusal.
bool isForgottenVoicesRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        return failure == AurenError::unavailable(VoiceProfileService::sampleSyncForgottenSentence);
    } catch (...) {
        return false;
    }
}

std::map<std::string, std::int64_t> sampleRequestEpochs(const std::map<std::string, ReviewEnrollRequest>& enroll) {
    std::map<std::string, std::int64_t> epochs;
    for (const auto& [person, request] : enroll) epochs[person] = request.epoch;
    return epochs;
}

}  // namespace

ReviewSession::~ReviewSession() { voiceSamples_.stopWait(); }

void ReviewSession::scheduleSampleSync() {
    requireMainThread();
    // Dropping the earlier wait restarts the quiet period. With a delay of 5 seconds, requests at
    // 0 and 3 lead to a start at 8, not at 5.
    voiceSamples_.stopWait();
    // Returning here does not settle anything: the samples stay owed until a later call finds the
    // way clear. The end of a run makes such a call itself.
    if (!voiceSamples_.owed() || state_.closed || state_.backgroundStopped || !state_.pauses.empty() ||
        !state_.queue.empty() || voiceSamples_.run()) {
        return;
    }
    // The delay counts from this request, however late the task first runs.
    const std::shared_ptr<TaskTimer>& clock = voiceSamples_.clock();
    const BootClock::time_point deadline = clock->now() + voiceSamples_.delay();
    voiceSamples_.waiting(launch(main_, sampleWait(weak_from_this(), clock, deadline)));
}

Task<void> ReviewSession::sampleWait(std::weak_ptr<ReviewSession> weak, std::shared_ptr<TaskTimer> clock,
                                     BootClock::time_point deadline) {
    const bool woke = co_await sleepUntil(std::move(clock), deadline);
    const std::stop_token stop = co_await currentToken();
    // The token is checked as well, because a stop can arrive after the sleep has finished but
    // before this coroutine resumes.
    if (!woke || stop.stop_requested()) co_return;
    const std::shared_ptr<ReviewSession> session = weak.lock();
    if (!session) co_return;
    session->voiceSamples_.waitEnded();
    session->startSampleSync();
}

// The requests stay owed: a run that ends by cancellation is not settled in sampleSyncEnded.
void ReviewSession::holdSampleSync() {
    requireMainThread();
    voiceSamples_.stopWait();
    voiceSamples_.stopRun();
}

void ReviewSession::startSampleSync() {
    requireMainThread();
    if (!voiceSamples_.owed() || voiceSamples_.run() || state_.backgroundStopped || !state_.profiles) return;
    // The requests are fixed at this point. The same values go back to sampleSyncEnded, so it
    // settles what this run carried and not what arrived meanwhile.
    SampleSyncWork work{.session = state_.session,
                        .extractor = state_.extractor,
                        .store = *state_.profiles,
                        .enroll = voiceSamples_.enroll(),
                        .request = voiceSamples_.requests(),
                        .env = state_.env};
    voiceSamples_.showSyncing(true, !work.enroll.empty());
    // The handler is copied before the call, so it stays alive even if the call replaces
    // state_.onChange.
    if (const auto onChange = state_.onChange) onChange();
    voiceSamples_.running(launch(main_, sampleSyncRun(weak_from_this(), std::move(work))));
}

Task<void> ReviewSession::sampleSyncRun(std::weak_ptr<ReviewSession> weak, SampleSyncWork work) {
    std::exception_ptr error;
    try {
        // The closure holds extractor itself, because syncSamples receives only the bare pointer.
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
        // The error is kept as a value so that success, failure and cancellation all reach
        // sampleSyncEnded by the same path.
        error = std::current_exception();
    }
    if (const std::shared_ptr<ReviewSession> session = weak.lock()) {
        session->sampleSyncEnded(error, work.enroll, work.request);
    }
}

void ReviewSession::sampleSyncEnded(std::exception_ptr error, const std::map<std::string, EnrollRequest>& enroll,
                                    std::int64_t request) {
    requireMainThread();
    // A cancellation settles nothing; success and failure settle the requests.
    voiceSamples_.ended(enroll, request, !error || !isSyncCancellation(error));
    const std::string& sessionID = state_.snapshot.manifest.id;

    if (!error) {
        state_.voiceProblem.reset();
        // Requests may have arrived during the run, so the pending record is cleared only when
        // nothing is owed any more.
        if (!voiceSamples_.owed()) voiceSamples_.clearPending(sessionID);
    } else if (isSyncCancellation(error)) {
        log().info("Session %{public}s: voice sample sync stopped for a newer change", {sessionID});
    } else {
        const std::string description = errorDescription(error);
        state_.voiceProblem = std::string(enroll.empty() ? sampleNotUpdated : voiceNotLearned) + description;
        log().error("Session %{public}s: voice samples not brought in step (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(error)});
        // An open review shows the problem itself and needs no record. After closing, an ordinary
        // failure is recorded for the next review, but the forgotten-voices refusal clears the
        // record instead.
        if (!state_.closed || isForgottenVoicesRefusal(error)) {
            voiceSamples_.clearPending(sessionID);
        } else {
            if (voiceSamples_.pending()) {
                voiceSamples_.recordPending(sessionID, {sampleRequestEpochs(enroll), description});
            }
            log().error("Session %{public}s: voice sample sync failed while the review closed; recorded for the next "
                        "review",
                        {sessionID});
        }
    }
    // Picks up requests that a cancellation left owed or that came in during the run; with nothing
    // owed it returns at once.
    scheduleSampleSync();
    if (const auto onChange = state_.onChange) onChange();
}

Task<void> ReviewSession::flushSamples() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    voiceSamples_.stopWait();
    if (voiceSamples_.run()) co_await sampleRunEnd(*voiceSamples_.run());
    // One more run covers what the first left owed. startSampleSync is called directly because
    // scheduleSampleSync declines once the review is closed; a failure does not escape, since
    // sampleRunEnd swallows it.
    if (voiceSamples_.owed() && !voiceSamples_.run()) {
        startSampleSync();
        if (voiceSamples_.run()) co_await sampleRunEnd(*voiceSamples_.run());
    }
}

void ReviewSession::stopBackgroundWork() {
    requireMainThread();
    // Recorded before the run is stopped, because the cancellation that follows writes no record
    // of its own.
    if (voiceSamples_.owed() && state_.profiles && voiceSamples_.pending()) {
        voiceSamples_.recordPending(state_.snapshot.manifest.id, {sampleRequestEpochs(voiceSamples_.enroll()), std::nullopt});
    }
    // Set before stopping, so that the ending run cannot schedule another wait.
    state_.backgroundStopped = true;
    voiceSamples_.stopWait();
    voiceSamples_.stopRun();
    stopVoicePass();
}

}  // namespace auren
