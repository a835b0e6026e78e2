/*
 * Drives a timer whose clock moves only through advance(), and builds the live one on a
 * TimerThread. The clock and the queued calls share one mutex, which is released before a callback
 * runs.
 */
#include "AurenCore/Concurrency/TaskTimer.hpp"

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/TimerThread.hpp"

namespace auren {

std::shared_ptr<TaskTimer> TaskTimer::live() { return std::make_shared<TimerThread>(); }

BootClock::time_point ManualTimer::now() const {
    MutexLock lock(state_->mutex);
    return state_->now;
}

std::function<void()> ManualTimer::schedule(BootClock::time_point deadline, std::function<void()> fire) {
    KeyedCalls::Added added;
    bool due = false;
    {
        MutexLock lock(state_->mutex);
        due = deadline <= state_->now;
        if (!due) added = state_->calls.add(deadline, std::move(fire));
    }
    if (due) {
        // Called with the mutex released, so the callback may use this timer itself.
        fire();
        return [] {};
    }
    return KeyedCalls::cancellation(std::weak_ptr<State>(state_), added.key);
}

void ManualTimer::advance(BootClock::duration step) {
    {
        MutexLock lock(state_->mutex);
        state_->now += step;
    }
    // One call is taken per pass, so a callback can still cancel a later due one.
    while (true) {
        std::function<void()> fire;
        {
            MutexLock lock(state_->mutex);
            fire = state_->calls.takeDue(state_->now);
        }
        if (!fire) return;
        fire();
    }
}

std::size_t ManualTimer::pendingCount() const {
    MutexLock lock(state_->mutex);
    return state_->calls.size();
}

}  // namespace auren
