// Compiled, not run, by the core tests "core:thread-safety:*" in the Clang
// build: as written it must compile without a warning under
// -Wthread-safety -Werror; with one of the AUREN_FAULT_* names defined it
// touches a guarded member the wrong way and must not compile.
#include <chrono>
#include <deque>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {
namespace GuardedAccess {

class Queue {
public:
    void push(int value) {
        MutexLock lock(mutex_);
        items_.push_back(value);
        available_.notifyOne();
    }

    int pop() {
        MutexLock lock(mutex_);
        while (items_.empty()) available_.wait(lock);
        const int value = takeFront();
        lock.unlock();
        // Work done without the lock, then taken again.
        lock.lock();
        while (items_.empty() && !closed_) {
            if (available_.waitFor(lock, std::chrono::milliseconds(1)) == std::cv_status::timeout) break;
        }
#if defined(AUREN_FAULT_READ_AFTER_UNLOCK)
        lock.unlock();
        return value + static_cast<int>(items_.size());
#else
        return value;
#endif
    }

    void close() {
#if defined(AUREN_FAULT_WRITE_UNLOCKED)
        closed_ = true;
#else
        MutexLock lock(mutex_);
        closed_ = true;
#endif
    }

    bool empty() const {
#if defined(AUREN_FAULT_READ_UNLOCKED)
        return items_.empty();
#else
        MutexLock lock(mutex_);
        return items_.empty();
#endif
    }

    int peek() {
#if defined(AUREN_FAULT_CALL_UNLOCKED)
        return takeFront();
#else
        MutexLock lock(mutex_);
        return takeFront();
#endif
    }

private:
    int takeFront() AUREN_REQUIRES(mutex_) {
        const int value = items_.front();
        items_.pop_front();
        return value;
    }

    mutable Mutex mutex_;
    ConditionVariable available_;
    std::deque<int> items_ AUREN_GUARDED_BY(mutex_);
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace GuardedAccess
}  // namespace auren
