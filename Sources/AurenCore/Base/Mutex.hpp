#pragma once

#include <mutex>

#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// A std::mutex that Clang's thread-safety analysis knows as a capability, so
// that the members it guards (AUREN_GUARDED_BY) are checked at compile time.
// Held through a MutexLock; waited on through a ConditionVariable.
class AUREN_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() AUREN_ACQUIRE() { mutex_.lock(); }
    void unlock() AUREN_RELEASE() { mutex_.unlock(); }
    bool try_lock() AUREN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // The mutex underneath, for ConditionVariable only: whoever locks it
    // directly bypasses the analysis.
    std::mutex& native() noexcept { return mutex_; }

private:
    std::mutex mutex_;
};

}  // namespace auren
