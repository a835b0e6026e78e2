/*
 * Holds a one-time instant that blocking waiters and timer callbacks both depend on. whenReached
 * parks a callback until set supplies the instant, or schedules it directly when the instant is
 * known. A Watch, shared between the parked entry and the returned cancellation, settles the race
 * between cancelling and scheduling.
 */
#include "AurenCore/Concurrency/SharedDeadline.hpp"

#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"

namespace auren {

void SharedDeadline::set(BootClock::time_point instant) {
    std::vector<Waiting> waiting;
    {
        MutexLock lock(mutex_);
        if (instant_) return;
        instant_ = instant;
        // Taken out under the lock that stores the instant, so a registration is either in this
        // list or sees the instant itself, and is never scheduled by both sides.
        waiting.swap(waiting_);
    }
    set_.notify_all();
    for (auto& entry : waiting) {
        if (entry.watch->isCancelled()) continue;
        // A cancel landing after the check above still takes effect: armed finds the watch
        // cancelled and cancels the new timer.
        entry.watch->armed(entry.timer->schedule(instant, std::move(entry.fire)));
    }
}

std::function<void()> SharedDeadline::whenReached(std::shared_ptr<TaskTimer> timer, std::function<void()> fire) {
    auto watch = std::make_shared<Watch>();
    std::optional<BootClock::time_point> instant;
    {
        MutexLock lock(mutex_);
        instant = instant_;
        if (!instant) {
            // Registrations cancelled before the instant was set go now, so
            // that a deadline never set does not gather them.
            std::erase_if(waiting_, [](const Waiting& entry) { return entry.watch->isCancelled(); });
            waiting_.push_back(Waiting{watch, std::move(timer), std::move(fire)});
        }
    }
    if (instant) watch->armed(timer->schedule(*instant, std::move(fire)));
    return [watch] { watch->cancel(); };
}

void SharedDeadline::Watch::armed(std::function<void()> cancelTimer) {
    {
        MutexLock lock(mutex_);
        if (!cancelled_) {
            cancelTimer_ = std::move(cancelTimer);
            return;
        }
    }
    cancelTimer();
}

void SharedDeadline::Watch::cancel() {
    std::function<void()> cancelTimer;
    {
        MutexLock lock(mutex_);
        cancelled_ = true;
        // Emptied under the lock, so a repeated cancel finds nothing to call.
        cancelTimer = std::exchange(cancelTimer_, nullptr);
    }
    if (cancelTimer) cancelTimer();
}

bool SharedDeadline::Watch::isCancelled() const {
    MutexLock lock(mutex_);
    return cancelled_;
}

std::optional<BootClock::time_point> SharedDeadline::instant() const {
    MutexLock lock(mutex_);
    return instant_;
}

std::optional<BootClock::time_point> SharedDeadline::whenSet(std::stop_token token) const {
    MutexLock lock(mutex_);
    // The condition is read by the wait, with the lock held.
    if (!set_.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return instant_.has_value(); })) {
        return std::nullopt;
    }
    return instant_;
}

void SharedDeadline::wait(std::stop_token token) const {
    const auto instant = whenSet(token);
    // whenSet returns an instant already set even if the token is stopped, hence the second check.
    if (!instant || token.stop_requested()) return;
    sleepUntil(*instant, token);
}

}  // namespace auren
