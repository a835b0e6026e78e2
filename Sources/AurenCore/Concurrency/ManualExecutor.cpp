/*
 * Queues jobs under a lock and runs them on whichever thread calls runOne or runUntilIdle.
 */
#include "AurenCore/Concurrency/ManualExecutor.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

void ManualExecutor::post(std::function<void()> job) {
    MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool ManualExecutor::runOne() {
    std::function<void()> job;
    {
        MutexLock lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    // Runs with the lock released, so the job may post more; an empty job is skipped but still
    // counts as run.
    if (job) job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
}

std::size_t ManualExecutor::pendingCount() const {
    MutexLock lock(mutex_);
    return jobs_.size();
}

}  // namespace auren
