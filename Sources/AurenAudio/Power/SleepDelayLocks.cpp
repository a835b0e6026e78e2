/*
 * Moves each lock descriptor from ready to held to closed under one mutex. Descriptors to be
 * closed are moved into locals that outlive the guard.
 */
#include "AurenAudio/Power/SleepDelayLocks.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

void SleepDelayLocks::offer(UniqueFD lock) {
    // Declared before the guard and so destroyed after it: the descriptor closes once the mutex is
    // free.
    UniqueFD dropped;
    MutexLock guard(mutex_);
    if (closed_) {
        dropped = std::move(lock);
        return;
    }
    dropped = std::move(ready_);
    ready_ = std::move(lock);
}

bool SleepDelayLocks::hasReady() const {
    MutexLock guard(mutex_);
    return ready_.valid();
}

void SleepDelayLocks::assign(std::int64_t token) {
    MutexLock guard(mutex_);
    // With no ready lock the sleep gets no entry, and its acknowledge() later finds nothing to
    // close.
    if (closed_ || !ready_.valid()) return;
    held_[token] = std::move(ready_);
}

void SleepDelayLocks::acknowledge(std::int64_t token) {
    UniqueFD closing;
    MutexLock guard(mutex_);
    const auto found = held_.find(token);
    if (found == held_.end()) return;
    closing = std::move(found->second);
    held_.erase(found);
}

void SleepDelayLocks::closeAll() {
    UniqueFD ready;
    std::map<std::int64_t, UniqueFD> held;
    MutexLock guard(mutex_);
    closed_ = true;
    ready = std::move(ready_);
    held.swap(held_);
}

}  // namespace auren
