/*
 * Keeps one cancellable timer task: arming launches a coroutine that sleeps, checks whether it was
 * cancelled and only then calls the action. The constructor replaces unusable limits by their
 * defaults, while start converts whatever seconds it is given. The sleep is passed in as a
 * function, so the timer is not tied to one clock.
 */
#include "AurenDictation/Controller/DictationWatchdog.hpp"

#include "AurenCore/Concurrency/TaskAwaiting.hpp"

#include <chrono>
#include <cmath>

namespace auren {

namespace {

// With a fallback of 120, a limit of -5, NaN or infinity gives 120, while 0.5 stays 0.5.
double usableLimit(double seconds, double fallback) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : fallback;
}

// Seconds as a clock duration; what cannot be one (NaN, below zero) is none
// at all, and more than a century is a century.
BootClock::duration watchdogDuration(double seconds) {
    constexpr double longest = 100.0 * 365 * 24 * 3600;
    // Written as a negation because NaN > 0 is false, so NaN takes this exit together with zero
    // and negative values.
    if (!(seconds > 0)) return BootClock::duration::zero();
    return std::chrono::duration_cast<BootClock::duration>(std::chrono::duration<double>(std::min(seconds, longest)));
}

Task<void> watchdogTimer(DictationWatchdog::Sleep sleep, BootClock::duration duration,
                         std::function<void()> action) {
    try {
        Task<void> waiting = sleep(duration);
        co_await std::move(waiting);
    } catch (...) {
        // A sleep that fails still ends the wait.
    }
    // A cancelled sleep may end in a throw that was swallowed above, so the token and not the
    // exception decides whether the action runs.
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return;
    action();
}

Task<void> watchdogSleep(std::shared_ptr<TaskTimer> timer, BootClock::duration duration) {
    co_await sleepFor(std::move(timer), duration);
}

}  // namespace

DictationWatchdog::DictationWatchdog(std::shared_ptr<Executor> executor, double startupTimeout,
                                     double finalizationTimeout, Sleep sleep)
    : executor_(std::move(executor)),
      startupTimeout_(usableLimit(startupTimeout, defaultStartupTimeout)),
      finalizationTimeout_(usableLimit(finalizationTimeout, defaultFinalizationTimeout)),
      sleep_(std::move(sleep)) {}

DictationWatchdog::Sleep DictationWatchdog::sleepOn(std::shared_ptr<TaskTimer> timer) {
    return [timer = std::move(timer)](BootClock::duration duration) { return watchdogSleep(timer, duration); };
}

void DictationWatchdog::start(double seconds, std::function<void()> action) {
    // The replaced task sees this stop request when its sleep ends and returns without calling its
    // action.
    if (task_) task_->cancel();
    task_ = launch(executor_, watchdogTimer(sleep_, watchdogDuration(seconds), std::move(action)));
}

void DictationWatchdog::disarm() {
    if (task_) task_->cancel();
    task_.reset();
}

}  // namespace auren
