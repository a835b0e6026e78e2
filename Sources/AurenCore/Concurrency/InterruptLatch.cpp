/*
 * Picks one winning signal under the lock and runs the callbacks after releasing it.
 */
#include "AurenCore/Concurrency/InterruptLatch.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

InterruptLatch::InterruptLatch(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

std::optional<int> InterruptLatch::signal() const {
    MutexLock lock(mutex_);
    return fired_;
}

bool InterruptLatch::fire(int signalNumber, const std::function<void()>& before) {
    {
        MutexLock lock(mutex_);
        // After 2 is recorded, a later 15 stops here and signal() still answers 2.
        if (fired_) return false;
        fired_ = signalNumber;
    }
    if (before) before();
    if (cancel_) cancel_();
    return true;
}

}  // namespace auren
