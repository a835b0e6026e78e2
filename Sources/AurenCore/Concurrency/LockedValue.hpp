#pragma once

#include <type_traits>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// One value behind a lock, for state that several threads read and change.
// Shared by reference; the lock is held only while a body runs.
template <class Value>
class LockedValue {
public:
    explicit LockedValue(Value initial) : value_(std::move(initial)) {}

    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    // Runs `body` on the stored value, in place, while holding the lock, and
    // returns its result. The body must not use this LockedValue again and
    // must not wait.
    template <class Body>
    auto withLock(Body&& body) -> std::invoke_result_t<Body&, Value&> {
        MutexLock lock(mutex_);
        return body(value_);
    }

    // A copy of the value taken under the lock; every change goes through
    // withLock.
    Value value() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return value_;
    }

private:
    mutable Mutex mutex_;
    Value value_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
