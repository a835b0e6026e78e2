#pragma once

#include <functional>
#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// One-shot latch behind interrupt handling: remembers the first signal and
// runs the cancellation exactly once. Safe to use from any thread.
class InterruptLatch {
public:
    explicit InterruptLatch(std::function<void()> cancel);

    // The signal that fired the latch, or nothing.
    std::optional<int> signal() const AUREN_EXCLUDES(mutex_);

    // Fires the latch with `signalNumber` unless it has fired already. The
    // first call records the signal, then runs `before` and the cancellation
    // (outside the lock) and returns true; every later call returns false.
    bool fire(int signalNumber, const std::function<void()>& before) AUREN_EXCLUDES(mutex_);

    // The process exit status after an interrupt: 128 plus the signal number.
    static int exitCode(int signalNumber) noexcept { return 128 + signalNumber; }

private:
    mutable Mutex mutex_;
    std::optional<int> fired_ AUREN_GUARDED_BY(mutex_);
    std::function<void()> cancel_;
};

}  // namespace auren
