#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// Holds every step of a run of steps (the appends of one chunk) to one time
// limit, each from its own start, with a single call on a timer instead of
// one timer entry per step. The steps mark their start and end; the watch
// looks once a limit after it is armed and then once a limit after the start
// of the step running at its last look (a limit later when none was), so
// a step that runs past the limit is seen when the limit passes.
//
// `onOverrun` is called at most once, on the timer's thread, when a step has
// run for the whole limit; the watch then looks no more. A look never falls
// due at once, so it never runs inside a call of the watch (a limit of zero
// is first looked at after a millisecond). Made with std::make_shared and
// shared by the steps' thread, the timer and the owner; `disarm` ends the
// looking and may be called from any thread, more than once.
class ReplayStepWatch : public std::enable_shared_from_this<ReplayStepWatch> {
public:
    ReplayStepWatch(std::shared_ptr<TaskTimer> timer, std::chrono::nanoseconds limit, std::function<void()> onOverrun);
    ReplayStepWatch(const ReplayStepWatch&) = delete;
    ReplayStepWatch& operator=(const ReplayStepWatch&) = delete;

    // Starts looking: the first look is one limit from now.
    void arm();
    // Stops looking; a look already running may still report an overrun.
    void disarm();

    // A step starts now / has ended. One step at a time.
    void begin();
    void end() noexcept;

    // Marks one step for as long as it lives; does nothing without a watch.
    class Step {
    public:
        explicit Step(ReplayStepWatch* watch) noexcept : watch_(watch) {
            if (watch_) watch_->begin();
        }
        ~Step() {
            if (watch_) watch_->end();
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        ReplayStepWatch* const watch_;
    };

private:
    static constexpr BootClock::rep noStep = BootClock::duration::max().count();

    void look();
    void lookAt(BootClock::time_point when);

    const std::shared_ptr<TaskTimer> timer_;
    const BootClock::duration limit_;
    const std::function<void()> onOverrun_;
    // The start of the running step on the timer's clock, or noStep.
    std::atomic<BootClock::rep> stepStart_{noStep};

    Mutex mutex_;
    bool disarmed_ AUREN_GUARDED_BY(mutex_) = false;
    std::function<void()> cancelLook_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
