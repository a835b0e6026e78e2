#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewEnrollRequest.hpp"

namespace auren {

// What a review owes the people's voice samples: the voice-learning
// requests held, whether a sync is owed and how many were asked for, the
// quiet-period wait before it and the one sync running, and the record of
// samples owed to the next review. Its owner launches the wait and the sync
// and hands them over. On the review's main executor.
class ReviewVoiceSamples {
public:
    // The voice-learning requests, by person id.
    using Enroll = std::map<std::string, ReviewEnrollRequest>;

    // `clock` times the wait of `delay`; `pending`: the record of samples
    // owed to the next review (none: nothing is recorded).
    ReviewVoiceSamples(std::shared_ptr<TaskTimer> clock, BootClock::duration delay,
                       std::optional<PendingVoiceSamples> pending);

    const Enroll& enroll() const noexcept { return enroll_; }
    // The requests held from now on; nothing else changes.
    void setEnroll(Enroll enroll) { enroll_ = std::move(enroll); }
    // A sync is owed: one more request counted.
    void oweSync();
    bool owed() const noexcept { return owed_; }
    // The syncs asked for so far.
    std::int64_t requests() const noexcept { return requests_; }

    const std::shared_ptr<TaskTimer>& clock() const noexcept { return clock_; }
    BootClock::duration delay() const noexcept { return delay_; }
    // The wait before the owed sync; none while none waits.
    const std::optional<LaunchedTask<void>>& wait() const noexcept { return wait_; }
    void waiting(LaunchedTask<void> wait) { wait_ = std::move(wait); }
    // The wait woke: it is forgotten.
    void waitEnded() { wait_.reset(); }
    // Stops the wait and forgets it.
    void stopWait();

    // The sync running now; none between syncs.
    const std::optional<LaunchedTask<void>>& run() const noexcept { return run_; }
    // The sync launched after showSyncing(true, ...).
    void running(LaunchedTask<void> run) { run_ = std::move(run); }
    // Asks the running sync to stop; it keeps its place until it ends.
    void stopRun();
    // The running sync ended. With `settle`, the requests of `enroll`
    // unchanged since are removed, and nothing stays owed unless a request
    // newer than `request` came.
    void ended(const Enroll& enroll, std::int64_t request, bool settle);
    // What the window shows: a sync runs, and it learns someone's voice.
    bool syncing() const noexcept { return syncing_; }
    bool learning() const noexcept { return learning_; }
    void showSyncing(bool syncing, bool learning);

    const std::optional<PendingVoiceSamples>& pending() const noexcept { return pending_; }
    // Marks the session's entry of the record (there is one); a failed
    // write is logged.
    void recordPending(const std::string& sessionID, const PendingVoiceSamples::Entry& entry) const;
    // Removes the session's entry when the record holds one; a failed write
    // is logged.
    void clearPending(const std::string& sessionID) const;

private:
    const std::shared_ptr<TaskTimer> clock_;
    const BootClock::duration delay_;
    const std::optional<PendingVoiceSamples> pending_;
    Enroll enroll_;
    bool owed_ = false;
    std::int64_t requests_ = 0;
    std::optional<LaunchedTask<void>> wait_;
    std::optional<LaunchedTask<void>> run_;
    bool syncing_ = false;
    bool learning_ = false;
};

}  // namespace auren
