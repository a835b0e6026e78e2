/*
 * Ends single speech sessions in the background and brings the whole track to a close.
 * finishSession swaps a session's running finals for its complete result, or keeps the finals and
 * falls behind from where they end. finish closes the input, waits for the speech loop and then
 * for the background finishes, drops unused prepared sessions, and closes the journal last,
 * because the earlier steps may still add to it. cancel follows a similar order but first marks
 * the track cancelled, which stops later losses from being recorded. result then merges what the
 * session records hold.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"

namespace auren {

void LiveTrack::finishLater(std::int64_t serial) {
    MutexLock lock(tasksMutex_);
    // Started under the tasks lock, so the task's own removal comes after
    // its entry was stored.
    tasks_.finishing.insert_or_assign(
        serial, startTask(workers_, [weak = weak_from_this(), serial](std::stop_token token) {
            const auto self = weak.lock();
            if (!self) return;
            self->finishSession(serial, token);
            // Declared after self, so the lock is released before self lets go, which may destroy
            // the track and this mutex. The erase finds nothing when waitForFinishing has already
            // taken the entry.
            MutexLock tasksLock(self->tasksMutex_);
            self->tasks_.finishing.erase(serial);
        }));
}

void LiveTrack::finishSession(std::int64_t serial, std::stop_token token) {
    std::shared_ptr<LiveSpeechSession> session;
    double fed = 0;
    {
        MutexLock lock(stateMutex_);
        const auto record = state_.sessions.find(serial);
        if (record == state_.sessions.end() || !record->second.session) return;
        session = record->second.session;
        fed = record->second.fed;
    }
    // The time allowed depends on the seconds of audio fed, and the stop deadline that finish()
    // sets can end the wait sooner.
    auto outcome = awaitWithTimeout(workers_,
        p_.timeouts.speechFinish(fed), {.deadline = stopDeadline_},
        [session](std::stop_token operation) { return session->finish(operation); }, token);

    if (auto* segments = outcome.value()) {
        MutexLock lock(stateMutex_);
        if (const auto record = state_.sessions.find(serial); record != state_.sessions.end()) {
            // The result covers the whole session, so the finals are cleared. Resetting the
            // pointer under the lock destroys nothing here, because the local session still holds
            // it.
            record->second.result = std::move(*segments);
            record->second.finals.clear();
            record->second.session.reset();
        }
        if (state_.volatileText.endSession(serial)) publishVolatile();
        return;
    }

    if (outcome.isFinished() && !isCancellation(outcome.error())) {
        log().error("Live %{public}s transcription failed to finish: %{public}s",
                    {p_.track, errorDescription(outcome.error())});
    } else if (outcome.isTimedOut()) {
        log().error("Live %{public}s transcription did not finish within its timeout or by the stop deadline; "
                    "cancelled",
                    {p_.track});
    }
    session->cancel();
    std::optional<double> loss;
    {
        MutexLock lock(stateMutex_);
        const auto record = state_.sessions.find(serial);
        if (record != state_.sessions.end()) record->second.session.reset();
        if (state_.volatileText.endSession(serial)) publishVolatile();
        if (!state_.cancelled && record != state_.sessions.end()) {
            // Text up to the latest final is kept, so the replay starts there: with base 100 and
            // finals ending at 104.2 and 109.7, the loss is 109.7; without finals it is 100. A
            // session that never got a base lost nothing.
            for (const auto& final : record->second.finals) loss = loss ? std::max(*loss, final.end) : final.end;
            if (!loss) loss = record->second.base;
        }
    }
    if (loss) fallBehind(*loss, "speechTimedOut");
}

void LiveTrack::waitForFinishing() {
    for (;;) {
        std::map<std::int64_t, TaskHandle<void>> running;
        {
            MutexLock lock(tasksMutex_);
            // The handles are taken out and waited for without the lock, because each task needs
            // it to remove its own entry. The loop repeats since new finishes may be added
            // meanwhile.
            running.swap(tasks_.finishing);
        }
        if (running.empty()) return;
        for (const auto& [serial, task] : running) task.wait();
    }
}

double LiveTrack::currentFed() const {
    MutexLock lock(stateMutex_);
    if (!state_.current) return 0;
    const auto record = state_.sessions.find(*state_.current);
    return record == state_.sessions.end() ? 0 : record->second.fed;
}

LiveTrackResult LiveTrack::finish(std::stop_token token) {
    input_->finish();
    std::optional<TaskHandle<void>> speech;
    {
        MutexLock lock(tasksMutex_);
        speech = tasks_.speech;
    }
    // Counts both the audio the current session has had and what is still queued: 12 s fed and 3 s
    // waiting give the allowance for 15 s.
    const auto budget = p_.timeouts.speechFinish(currentFed() + input_->snapshot().load);
    stopDeadline_->set(p_.env.get().bootNow() + budget);
    {
        // Runs at once if the stop was already requested. Leaving the block unregisters it,
        // waiting for a call under way on another thread, so it covers both waits below.
        std::stop_callback onCancel(token, [this] { cancelEverything(); });
        if (speech) {
            const auto outcome = awaitWithTimeout(workers_,
                budget, {}, [speech = *speech](std::stop_token wait) { speech.wait(wait); },
                token);
            if (outcome.isTimedOut()) {
                log().error("Live %{public}s transcription did not drain in time; cancelled", {p_.track});
                // The timeout ended only the wait, so the loop itself must be told to stop.
                speech->cancel();
                double loss = 0;
                std::optional<std::int64_t> current;
                {
                    MutexLock lock(stateMutex_);
                    // The replay starts where the fed audio ended, else at the current session's
                    // origin, else at 0, the start of the meeting.
                    if (state_.lastFedEnd) {
                        loss = *state_.lastFedEnd;
                    } else if (state_.current) {
                        const auto record = state_.sessions.find(*state_.current);
                        if (record != state_.sessions.end() && record->second.base) loss = *record->second.base;
                    }
                    // Taken out of the state as it is read, so the session is handed to a finish
                    // only once. waitForFinishing below then waits for that finish.
                    current = std::exchange(state_.current, std::nullopt);
                }
                fallBehind(loss, "speechTimedOut");
                if (current) finishLater(*current);
            }
        }
        waitForFinishing();
    }

    // Sessions prepared for epochs that never got audio are thrown away.
    std::vector<std::int64_t> prepared;
    {
        MutexLock lock(stateMutex_);
        for (const auto& [epoch, serial] : state_.prepared) prepared.push_back(serial);
        state_.prepared.clear();
        state_.pushedEpochs.clear();
    }
    // Done after the lock is released, as discardSession takes it itself, and before result(),
    // which would otherwise consider these sessions when it picks the engine.
    for (const std::int64_t serial : prepared) discardSession(serial);

    waitForJournal();
    return result();
}

void LiveTrack::cancel() {
    input_->cancel();
    cancelEverything();
    std::optional<TaskHandle<void>> speech;
    {
        MutexLock lock(tasksMutex_);
        speech = tasks_.speech;
    }
    if (speech) {
        // Whether the loop ended in time makes no difference here, so the outcome is dropped and
        // the cleanup goes on.
        awaitWithTimeout(workers_, p_.timeouts.speechFinishBase, {.cancellable = false},
                         [speech = *speech](std::stop_token wait) { speech.wait(wait); });
    }
    waitForFinishing();
    waitForJournal();
}

void LiveTrack::waitForJournal() {
    // Closed before the wait, so that the journal task can come to an end.
    journal_->finish();
    std::optional<TaskHandle<void>> journal;
    {
        MutexLock lock(tasksMutex_);
        journal = tasks_.journal;
    }
    if (journal) journal->wait();
}

void LiveTrack::cancelEverything() {
    std::vector<std::shared_ptr<LiveSpeechSession>> sessions;
    {
        MutexLock lock(stateMutex_);
        // Set before anything is stopped, so that finishes failing because of this cancel do not
        // put the track behind. A second call returns here.
        const bool already = std::exchange(state_.cancelled, true);
        if (already) return;
        if (!state_.volatileText.entries.empty()) {
            state_.volatileText.entries.clear();
            publishVolatile();
        }
        for (const auto& [serial, record] : state_.sessions) {
            if (record.session) sessions.push_back(record.session);
        }
    }
    input_->cancel();
    {
        MutexLock lock(tasksMutex_);
        if (tasks_.speech) tasks_.speech->cancel();
        for (const auto& [serial, task] : tasks_.finishing) task.cancel();
    }
    for (auto& session : sessions) {
        // Each cancel may wait for its session's result thread, so each gets its own task; neither
        // the caller nor the other sessions are held up.
        startTask(workers_, [session = std::move(session)](std::stop_token) { session->cancel(); });
    }
}

LiveTrackResult LiveTrack::result() const {
    MutexLock lock(stateMutex_);
    LiveTrackResult out;
    for (const auto& [serial, record] : state_.sessions) {
        if (!out.engine) out.engine = record.engine;
        if (record.result) {
            for (const auto& segment : *record.result) {
                // Results are in session time and need shifting: with base 60, a segment at 1.5 to
                // 3 s becomes 61.5 to 63 s. Running finals are already in meeting time and are
                // copied as they are.
                out.segments.push_back(shifted(segment, record.base.value_or(0), p_.track));
            }
        } else {
            out.segments.insert(out.segments.end(), record.finals.begin(), record.finals.end());
        }
    }
    // By start, NaN last; equal starts keep session order.
    std::stable_sort(out.segments.begin(), out.segments.end(), [](const auto& a, const auto& b) {
        // A plain less-than finds NaN equal to every number, which is not a valid order for
        // sorting. With this rule, starts of 5, NaN and 2 come out as 2, 5, NaN.
        if (std::isnan(a.start) || std::isnan(b.start)) return !std::isnan(a.start) && std::isnan(b.start);
        return a.start < b.start;
    });
    out.behindFrom = state_.behindFrom;
    return out;
}

}  // namespace auren
