#pragma once

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace auren {

// The one-shot timer of a dictation: armed with the start-up limit when a
// dictation starts and with the finalization limit when the key is released,
// disarmed when the phase it guards has ended. Used on its executor's thread
// only; its timer task runs there too, and so does the action.
class DictationWatchdog {
public:
    // Waits `duration`; may throw (a throw counts as the time having passed).
    using Sleep = std::function<Task<void>(BootClock::duration)>;

    static constexpr double defaultStartupTimeout = 120.0;
    static constexpr double defaultFinalizationTimeout = 30.0;

    // A limit that is not finite and greater than zero becomes its default
    // (120 s to start, 30 s to finish).
    DictationWatchdog(std::shared_ptr<Executor> executor, double startupTimeout, double finalizationTimeout,
                      Sleep sleep);

    // A pending timer goes with its watchdog.
    ~DictationWatchdog() { disarm(); }
    DictationWatchdog(const DictationWatchdog&) = delete;
    DictationWatchdog& operator=(const DictationWatchdog&) = delete;

    // The kit's sleep on `timer` (the boot clock's in the program).
    static Sleep sleepOn(std::shared_ptr<TaskTimer> timer);

    double startupTimeout() const noexcept { return startupTimeout_; }
    double finalizationTimeout() const noexcept { return finalizationTimeout_; }

    // Cancels a pending timer, then starts one that calls `action` once
    // `seconds` have passed, unless it was cancelled first. A fired timer
    // stays in `task` until the next arming or disarming.
    void start(double seconds, std::function<void()> action);

    // Cancels the pending timer, if any, and forgets it.
    void disarm();

    const std::optional<LaunchedTask<void>>& task() const noexcept { return task_; }

private:
    const std::shared_ptr<Executor> executor_;
    const double startupTimeout_;
    const double finalizationTimeout_;
    const Sleep sleep_;
    std::optional<LaunchedTask<void>> task_;
};

}  // namespace auren
