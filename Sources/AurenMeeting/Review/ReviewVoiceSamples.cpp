/*
 * Tracks enrolments and a sync that stay owed until a run settles them, so that whatever is asked
 * for during a run outlives it.
 */
#include "AurenMeeting/Review/ReviewVoiceSamples.hpp"

#include <utility>

namespace auren {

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

// Settles only what the run was given: if it ended for request 3 and oweSync has since counted to
// 4, owed_ stays true, and an enrolment whose value has changed stays too.
void ReviewVoiceSamples::ended(const Enroll& enroll, std::int64_t request, bool settle) {
    run_.reset();
    showSyncing(false, false);
    if (!settle) return;
    for (const auto& [person, asked] : enroll) {
        const auto held = enroll_.find(person);
        if (held != enroll_.end() && held->second == asked) enroll_.erase(held);
    }
    if (requests_ == request) owed_ = false;
}

void ReviewVoiceSamples::showSyncing(bool syncing, bool learning) {
    syncing_ = syncing;
    learning_ = learning;
}

}  // namespace auren
