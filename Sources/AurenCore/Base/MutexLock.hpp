#pragma once

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// Holds a Mutex for its scope, as std::unique_lock does: `unlock` lets it go
// for a stretch of work done without it, `lock` takes it again, and the
// destructor lets go of it if held.
class AUREN_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) AUREN_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() AUREN_RELEASE() {
        if (held_) mutex_.unlock();
    }

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() AUREN_ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }
    void unlock() AUREN_RELEASE() {
        held_ = false;
        mutex_.unlock();
    }

    Mutex& mutex() const noexcept { return mutex_; }

private:
    Mutex& mutex_;
    bool held_ = true;
};

}  // namespace auren
