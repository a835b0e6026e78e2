#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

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
        std::lock_guard lock(mutex_);
        return body(value_);
    }

    // A copy of the value taken under the lock; every change goes through
    // withLock.
    Value value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    Value value_;
};

}  // namespace auren
