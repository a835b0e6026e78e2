#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

// A std::condition_variable waited on with a MutexLock held: the wait lets
// go of the lock's Mutex and takes it again before it returns, as
// std::condition_variable's does with a std::unique_lock. Waits take no
// predicate: a predicate's lambda would read the guarded members outside the
// analysis; the caller loops on its condition instead.
class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notifyOne() noexcept { condition_.notify_one(); }
    void notifyAll() noexcept { condition_.notify_all(); }

    void wait(MutexLock& lock) {
        Adopted native(lock);
        condition_.wait(native.lock);
    }

    template <class Rep, class Period>
    std::cv_status waitFor(MutexLock& lock, const std::chrono::duration<Rep, Period>& timeout) {
        Adopted native(lock);
        return condition_.wait_for(native.lock, timeout);
    }

    template <class Clock, class Duration>
    std::cv_status waitUntil(MutexLock& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
        Adopted native(lock);
        return condition_.wait_until(native.lock, deadline);
    }

private:
    // The held mutex as a std::unique_lock for the wait, given back unlocked
    // by nobody: the MutexLock still holds it afterwards, even when the wait
    // throws.
    struct Adopted {
        explicit Adopted(MutexLock& held) : lock(held.mutex().native(), std::adopt_lock) {}
        ~Adopted() { lock.release(); }
        Adopted(const Adopted&) = delete;
        Adopted& operator=(const Adopted&) = delete;
        std::unique_lock<std::mutex> lock;
    };

    std::condition_variable condition_;
};

}  // namespace auren
