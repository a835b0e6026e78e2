#include "AurenCore/Concurrency/SharedDeadline.hpp"

#include "AurenCore/Concurrency/CancellableSleep.hpp"

namespace auren {

void SharedDeadline::set(BootClock::time_point instant) {
    {
        std::lock_guard lock(mutex_);
        if (instant_) return;
        instant_ = instant;
    }
    set_.notify_all();
}

std::optional<BootClock::time_point> SharedDeadline::instant() const {
    std::lock_guard lock(mutex_);
    return instant_;
}

std::optional<BootClock::time_point> SharedDeadline::whenSet(std::stop_token token) const {
    std::unique_lock lock(mutex_);
    if (!set_.wait(lock, token, [&] { return instant_.has_value(); })) return std::nullopt;
    return instant_;
}

void SharedDeadline::wait(std::stop_token token) const {
    const auto instant = whenSet(token);
    if (!instant || token.stop_requested()) return;
    sleepUntil(*instant, token);
}

}  // namespace auren
