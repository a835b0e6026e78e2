#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// One end point shared by several awaited steps: set once, and every step
// given it times out at that instant at the latest, whatever its own limit.
// Shared by reference (std::shared_ptr); safe to use from any thread.
class SharedDeadline {
public:
    SharedDeadline() = default;
    SharedDeadline(const SharedDeadline&) = delete;
    SharedDeadline& operator=(const SharedDeadline&) = delete;

    // Sets the instant. The first instant set wins: a later call changes
    // nothing and wakes nobody, even with an earlier instant.
    void set(BootClock::time_point instant) AUREN_EXCLUDES(mutex_);

    // The instant, once one is set.
    std::optional<BootClock::time_point> instant() const AUREN_EXCLUDES(mutex_);

    // Blocks until the instant has been set and reached, or until `token` is
    // stopped (then it returns without sleeping further). A deadline that is
    // never set bounds nothing: the wait lasts until the token is stopped.
    void wait(std::stop_token token) const AUREN_EXCLUDES(mutex_);

    // Calls `fire` once on `timer`, when the instant has been set and reached
    // (from the thread that sets it when it has passed already), unless the
    // returned cancellation ran first. Costs no thread of its own. Cancelling
    // after the call is harmless and may be repeated.
    std::function<void()> whenReached(std::shared_ptr<TaskTimer> timer, std::function<void()> fire)
        AUREN_EXCLUDES(mutex_);

private:
    // One registration of whenReached: waiting for the instant, then waiting
    // on the timer, until it fires or is cancelled.
    class Watch {
    public:
        // Hands over the timer's cancellation; cancels at once when the
        // watch was cancelled meanwhile.
        void armed(std::function<void()> cancelTimer) AUREN_EXCLUDES(mutex_);
        void cancel() AUREN_EXCLUDES(mutex_);
        bool isCancelled() const AUREN_EXCLUDES(mutex_);

    private:
        mutable Mutex mutex_;
        bool cancelled_ AUREN_GUARDED_BY(mutex_) = false;
        std::function<void()> cancelTimer_ AUREN_GUARDED_BY(mutex_);
    };
    struct Waiting {
        std::shared_ptr<Watch> watch;
        std::shared_ptr<TaskTimer> timer;
        std::function<void()> fire;
    };

    // The instant once it is set, or nothing when `token` is stopped first.
    std::optional<BootClock::time_point> whenSet(std::stop_token token) const AUREN_EXCLUDES(mutex_);

    mutable Mutex mutex_;
    // Waited on with the MutexLock itself: the wait with a stop token has no
    // ConditionVariable form.
    mutable std::condition_variable_any set_;
    std::optional<BootClock::time_point> instant_ AUREN_GUARDED_BY(mutex_);
    std::vector<Waiting> waiting_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
