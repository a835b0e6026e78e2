#include "AurenCore/Concurrency/InterruptLatch.hpp"

namespace auren {

InterruptLatch::InterruptLatch(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

std::optional<int> InterruptLatch::signal() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

bool InterruptLatch::fire(int signalNumber, const std::function<void()>& before) {
    {
        std::lock_guard lock(mutex_);
        if (fired_) return false;
        fired_ = signalNumber;
    }
    if (before) before();
    if (cancel_) cancel_();
    return true;
}

}  // namespace auren
