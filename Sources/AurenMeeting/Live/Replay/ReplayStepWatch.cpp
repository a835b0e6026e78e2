#include "AurenMeeting/Live/Replay/ReplayStepWatch.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// The shortest wait before a look, so that no look falls due at once.
constexpr BootClock::duration replayWatchShortestWait = std::chrono::milliseconds(1);

}  // namespace

ReplayStepWatch::ReplayStepWatch(std::shared_ptr<TaskTimer> timer, std::chrono::nanoseconds limit,
                                 std::function<void()> onOverrun)
    : timer_(std::move(timer)),
      limit_(std::max(limit, std::chrono::nanoseconds::zero())),
      onOverrun_(std::move(onOverrun)) {}

void ReplayStepWatch::arm() { lookAt(timer_->now() + std::max(limit_, replayWatchShortestWait)); }

void ReplayStepWatch::disarm() {
    std::function<void()> cancel;
    {
        MutexLock lock(mutex_);
        disarmed_ = true;
        cancel = std::exchange(cancelLook_, nullptr);
    }
    if (cancel) cancel();
}

void ReplayStepWatch::begin() {
    stepStart_.store(timer_->now().time_since_epoch().count(), std::memory_order_release);
}

void ReplayStepWatch::end() noexcept { stepStart_.store(noStep, std::memory_order_release); }

void ReplayStepWatch::look() {
    {
        MutexLock lock(mutex_);
        if (disarmed_) return;
    }
    const BootClock::time_point now = timer_->now();
    const BootClock::rep started = stepStart_.load(std::memory_order_acquire);
    if (started == noStep) {
        // Between steps: the next step starts later than now.
        lookAt(now + std::max(limit_, replayWatchShortestWait));
        return;
    }
    const BootClock::time_point start{BootClock::duration(started)};
    if (now - start >= limit_) {
        if (onOverrun_) onOverrun_();
        return;
    }
    // Later than now, since the step has not yet run for the limit.
    lookAt(start + limit_);
}

void ReplayStepWatch::lookAt(BootClock::time_point when) {
    auto cancel = timer_->schedule(when, [self = shared_from_this()] { self->look(); });
    {
        MutexLock lock(mutex_);
        if (!disarmed_) {
            cancelLook_ = std::move(cancel);
            return;
        }
    }
    // Disarmed meanwhile: this look is not wanted either.
    cancel();
}

}  // namespace auren
