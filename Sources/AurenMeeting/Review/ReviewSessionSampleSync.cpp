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
#include "AurenMeeting/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"
#include "AurenMeeting/VoiceSamples/VoiceSampleSync.hpp"

namespace auren {

namespace {

// Keeps the people's voice samples in step with the review's labels through one background sync at
// a time. scheduleSampleSync starts a delay, sampleWait ends it and calls startSampleSync, and
// sampleSyncRun does the work and reports to sampleSyncEnded, which settles what was owed and
// schedules again. samplesOwed says whether work remains, and sampleRun stays set until the run
// has reported, which keeps a second one from starting. State is touched on the main thread, and
// the tasks hold the session weakly.
Task<void> sampleRunEnd(LaunchedTask<void> task) {
    try {
        co_await task;
    } catch (...) {
        // Only its end matters here.
    }
}

// Rethrowing is how the type of a stored exception is found. The pointer must not be null, which
// sampleSyncEnded makes sure of by testing for success first.
bool isSyncCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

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

ReviewSession::~ReviewSession() {
    if (state_.sampleTimer) state_.sampleTimer->cancel();
}

// Each call drops the previous delay and starts a new one: with a delay of 5 seconds, requests at
// 0 and 3 seconds lead to one sync at 8. When a condition below forbids a sync, the old timer is
// still gone, so a later call has to start it again.
void ReviewSession::scheduleSampleSync() {
    requireMainThread();
    if (state_.sampleTimer) state_.sampleTimer->cancel();
    state_.sampleTimer.reset();
    if (!state_.samplesOwed || state_.closed || state_.backgroundStopped || !state_.pauses.empty() ||
        !state_.queue.empty() || state_.sampleRun) {
        return;
    }
    // The delay counts from this request, however late the task first runs.
    const BootClock::time_point deadline = state_.sampleClock->now() + state_.sampleDelay;
    state_.sampleTimer = launch(main_, sampleWait(weak_from_this(), state_.sampleClock, deadline));
}

Task<void> ReviewSession::sampleWait(std::weak_ptr<ReviewSession> weak, std::shared_ptr<TaskTimer> clock,
                                     BootClock::time_point deadline) {
    const bool woke = co_await sleepUntil(std::move(clock), deadline);
    const std::stop_token stop = co_await currentToken();
    // A cancelled wait must stop here even if it woke in time: sampleTimer may already hold a
    // newer timer, which the reset below would drop.
    if (!woke || stop.stop_requested()) co_return;
    const std::shared_ptr<ReviewSession> session = weak.lock();
    if (!session) co_return;
    session->state_.sampleTimer.reset();
    session->startSampleSync();
}

void ReviewSession::holdSampleSync() {
    requireMainThread();
    if (state_.sampleTimer) state_.sampleTimer->cancel();
    state_.sampleTimer.reset();
    // Only asks the run to stop. sampleRun stays set until sampleSyncEnded clears it, so no new
    // sync can overlap the one still ending.
    if (state_.sampleRun) state_.sampleRun->cancel();
}

// Does not test for a closed review, pauses or a filled queue; scheduleSampleSync does that, and
// flushSamples relies on being able to start a sync without those tests.
void ReviewSession::startSampleSync() {
    requireMainThread();
    if (!state_.samplesOwed || state_.sampleRun || state_.backgroundStopped || !state_.profiles) return;
    SampleSyncWork work{.session = state_.session,
                        .extractor = state_.extractor,
                        .store = *state_.profiles,
                        .enroll = state_.sampleEnroll,
                        .request = state_.sampleRequests,
                        .env = state_.env};
    state_.isSyncingSamples = true;
    state_.syncLearning = !work.enroll.empty();
    // Calls a local copy, so the callback may replace state_.onChange while it runs.
    if (const auto onChange = state_.onChange) onChange();
    state_.sampleRun = launch(main_, sampleSyncRun(weak_from_this(), std::move(work)));
}

Task<void> ReviewSession::sampleSyncRun(std::weak_ptr<ReviewSession> weak, SampleSyncWork work) {
    std::exception_ptr error;
    try {
        co_await cancellable([session = work.session, extractor = work.extractor, store = work.store,
                              enroll = work.enroll, env = work.env](std::stop_token stop) {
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
        error = std::current_exception();
    }
    // If the session is gone by now, the outcome is dropped.
    if (const std::shared_ptr<ReviewSession> session = weak.lock()) {
        session->sampleSyncEnded(error, work.enroll, work.request);
    }
}

void ReviewSession::sampleSyncEnded(std::exception_ptr error, const std::map<std::string, EnrollRequest>& enroll,
                                    std::int64_t request) {
    requireMainThread();
    // Must come before scheduleSampleSync below, which starts no timer while a run is set.
    state_.sampleRun.reset();
    state_.isSyncingSamples = false;
    state_.syncLearning = false;
    const std::string& sessionID = state_.snapshot.manifest.id;

    // Settles only what this run was asked for. If the run began at request 4 and sampleRequests
    // is now 5, samplesOwed stays true and another sync follows; a person asked for again with a
    // different request also stays in sampleEnroll.
    const auto settle = [&] {
        for (const auto& [person, asked] : enroll) {
            const auto held = state_.sampleEnroll.find(person);
            if (held != state_.sampleEnroll.end() && held->second == asked) state_.sampleEnroll.erase(held);
        }
        if (state_.sampleRequests == request) state_.samplesOwed = false;
    };
    const auto clearPending = [&] {
        if (!state_.pendingVoices || !state_.pendingVoices->entry(sessionID)) return;
        try {
            state_.pendingVoices->clear(sessionID);
        } catch (...) {
            log().error("Session %{public}s: owed voice samples not cleared from the record (%{public}s)",
                        {sessionID, ProcessSpawner::logCategory(std::current_exception())});
        }
    };

    if (!error) {
        state_.voiceProblem.reset();
        settle();
        if (!state_.samplesOwed) clearPending();
    } else if (isSyncCancellation(error)) {
        // Nothing is settled after a cancellation, so the work stays owed and is taken up once
        // edits and pauses allow it.
        log().info("Session %{public}s: voice sample sync stopped for a newer change", {sessionID});
    } else {
        // A failed run is settled too; otherwise the scheduling below would repeat the same
        // failing request again and again.
        settle();
        const std::string description = errorDescription(error);
        state_.voiceProblem = std::string(enroll.empty() ? sampleNotUpdated : voiceNotLearned) + description;
        log().error("Session %{public}s: voice samples not brought in step (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(error)});
        // The record for the next review is kept only when the review is closed and the failure is
        // not the refusal over forgotten voices.
        if (!state_.closed || isForgottenVoicesRefusal(error)) {
            clearPending();
        } else {
            if (state_.pendingVoices) {
                markPendingSamples(sessionID, {sampleRequestEpochs(enroll), description});
            }
            log().error("Session %{public}s: voice sample sync failed while the review closed; recorded for the next "
                        "review",
                        {sessionID});
        }
    }
    scheduleSampleSync();
    if (const auto onChange = state_.onChange) onChange();
}

// A failure to write the record is logged and not thrown, so the caller's remaining steps still
// run.
void ReviewSession::markPendingSamples(const std::string& sessionID, const PendingVoiceSamples::Entry& entry) {
    try {
        state_.pendingVoices->mark(sessionID, entry);
    } catch (...) {
        log().error("Session %{public}s: owed voice samples not recorded for the next review (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(std::current_exception())});
    }
}

Task<void> ReviewSession::flushSamples() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (state_.sampleTimer) state_.sampleTimer->cancel();
    state_.sampleTimer.reset();
    // Waits on its own copy of the task, because sampleSyncEnded resets sampleRun before the run
    // is over.
    if (state_.sampleRun) co_await sampleRunEnd(*state_.sampleRun);
    // The finished run may have been cancelled or overtaken by a newer request, so one more sync
    // is run for what is still owed.
    if (state_.samplesOwed && !state_.sampleRun) {
        startSampleSync();
        if (state_.sampleRun) co_await sampleRunEnd(*state_.sampleRun);
    }
}

void ReviewSession::stopBackgroundWork() {
    requireMainThread();
    if (state_.samplesOwed && state_.profiles && state_.pendingVoices) {
        // Recorded before the run is cancelled, since a cancelled sync leaves the record
        // untouched.
        markPendingSamples(state_.snapshot.manifest.id, {sampleRequestEpochs(state_.sampleEnroll), std::nullopt});
    }
    // Set before the cancellation, so that the ending run cannot schedule another sync.
    state_.backgroundStopped = true;
    if (state_.sampleTimer) state_.sampleTimer->cancel();
    state_.sampleTimer.reset();
    if (state_.sampleRun) state_.sampleRun->cancel();
    stopVoicePass();
}

}  // namespace auren
