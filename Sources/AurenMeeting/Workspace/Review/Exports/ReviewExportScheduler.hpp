#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// Debounces an open review's rewrites of the meeting's export files: each
// save marks a rewrite as owed and restarts the wait, and once `delay` has
// passed on the boot clock without another save, `fire` runs once (the
// review then queues one export rewrite). It also keeps the sentence of the
// last failed rewrite for the window.
//
// Everything happens on the main executor: the members are for its thread
// only, and the waiting task runs there too. The task holds the scheduler
// weakly, so a scheduler released while it waits never fires.
class ReviewExportScheduler : public std::enable_shared_from_this<ReviewExportScheduler> {
public:
    struct Setup {
        std::shared_ptr<Executor> main;
        // The clock of the wait (the worker pool's boot-clock timer in the
        // app, a ManualTimer in tests).
        std::shared_ptr<TaskTimer> timer;
        // How long the exports must stay untouched before a rewrite fires.
        BootClock::duration delay{};
    };

    static std::shared_ptr<ReviewExportScheduler> make(Setup setup);

    ReviewExportScheduler(const ReviewExportScheduler&) = delete;
    ReviewExportScheduler& operator=(const ReviewExportScheduler&) = delete;

    // A rewrite of the exports is owed.
    bool pending = false;
    // The sentence of the last failed rewrite.
    std::optional<std::string> problem;
    // The waiting task of the current debounce. The review cancels and
    // clears it when it pauses or closes; that leaves `pending` as it is.
    std::optional<LaunchedTask<void>> timer;
    // Whether a wait may start now (the review sets it: false once the review
    // is gone or closed, or while a maintenance command pauses it).
    std::function<bool()> canRun = [] { return true; };
    // What runs when the delay has passed. The coroutine it returns must own
    // what it uses (capture nothing; pass a weak reference by value).
    std::function<Task<void>()> fire = [] { return nothing(); };

    BootClock::duration delay() const noexcept { return delay_; }

    // Marks a rewrite as owed and restarts the wait, unless canRun answers
    // false: then the rewrite stays owed with no wait until the next call.
    void schedule();

    // The exports were written: nothing is owed, the problem is cleared and
    // the wait stops.
    void written();

private:
    explicit ReviewExportScheduler(Setup setup);

    static Task<void> nothing();
    static Task<void> waitThenFire(std::weak_ptr<ReviewExportScheduler> weak, std::shared_ptr<TaskTimer> clock,
                                   BootClock::duration delay);

    void stopWaiting();

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> clock_;
    const BootClock::duration delay_;
};

}  // namespace auren
