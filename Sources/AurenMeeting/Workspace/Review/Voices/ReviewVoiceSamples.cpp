/*
 * Tracks which voice-sample work is still due while syncs are launched elsewhere. Each oweSync
 * raises a running count, and ended compares the count and requests it is handed with those held
 * now, so work that arrived during a sync stays due. Failed writes of the pending record are
 * logged and go no further.
 */
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceSamples.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren {

namespace {

const Log& samplesLog() {
    static const Log instance("review");
    return instance;
}

}  // namespace

ReviewVoiceSamples::ReviewVoiceSamples(std::shared_ptr<TaskTimer> clock, BootClock::duration delay,
                                       std::optional<PendingVoiceSamples> pending)
    : clock_(std::move(clock)), delay_(delay), pending_(std::move(pending)) {}

void ReviewVoiceSamples::oweSync() {
    owed_ = true;
    ++requests_;
}

void ReviewVoiceSamples::stopWait() {
    if (wait_) wait_->cancel();
    wait_.reset();
}

void ReviewVoiceSamples::stopRun() {
    if (run_) run_->cancel();
}

void ReviewVoiceSamples::ended(const Enroll& enroll, std::int64_t request, bool settle) {
    run_.reset();
    showSyncing(false, false);
    // An unsettled end leaves both the requests and owed_ as they are, so the same work can be
    // taken up again.
    if (!settle) return;
    for (const auto& [person, asked] : enroll) {
        const auto held = enroll_.find(person);
        // A person's request that was replaced during the sync differs from the one asked and
        // stays for the next.
        if (held != enroll_.end() && held->second == asked) enroll_.erase(held);
    }
    // With request 3 handed in and an oweSync since, requests_ is 4 and owed_ stays true.
    if (requests_ == request) owed_ = false;
}

void ReviewVoiceSamples::recordPending(const std::string& sessionID, const PendingVoiceSamples::Entry& entry) const {
    try {
        pending_->mark(sessionID, entry);
    } catch (...) {
        samplesLog().error("Session %{public}s: owed voice samples not recorded for the next review (%{public}s)",
                           {sessionID, ProcessSpawner::logCategory(std::current_exception())});
    }
}

void ReviewVoiceSamples::clearPending(const std::string& sessionID) const {
    // Looking first avoids a write when the session has no entry.
    if (!pending_ || !pending_->entry(sessionID)) return;
    try {
        pending_->clear(sessionID);
    } catch (...) {
        samplesLog().error("Session %{public}s: owed voice samples not cleared from the record (%{public}s)",
                           {sessionID, ProcessSpawner::logCategory(std::current_exception())});
    }
}

void ReviewVoiceSamples::showSyncing(bool syncing, bool learning) {
    syncing_ = syncing;
    learning_ = learning;
}

}  // namespace auren
