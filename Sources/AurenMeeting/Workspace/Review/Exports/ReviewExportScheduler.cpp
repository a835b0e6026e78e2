/*
 * Runs a restartable delay as a task on the main executor. Each schedule() cancels the previous
 * wait and launches a new one, which checks for cancellation and for a living scheduler before it
 * calls `fire`. Firing leaves `pending` set; written() clears it.
 */
#include "AurenMeeting/Workspace/Review/Exports/ReviewExportScheduler.hpp"

#include <stop_token>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

std::shared_ptr<ReviewExportScheduler> ReviewExportScheduler::make(Setup setup) {
    return std::shared_ptr<ReviewExportScheduler>(new ReviewExportScheduler(std::move(setup)));
}

ReviewExportScheduler::ReviewExportScheduler(Setup setup)
    : main_(std::move(setup.main)), clock_(std::move(setup.timer)), delay_(setup.delay) {}

Task<void> ReviewExportScheduler::nothing() { co_return; }

void ReviewExportScheduler::schedule() {
    pending = true;
    // Stopped before canRun is asked, so a refused call also ends the earlier wait.
    stopWaiting();
    if (!canRun()) return;
    timer = launch(main_, waitThenFire(weak_from_this(), clock_, delay_));
}

void ReviewExportScheduler::written() {
    pending = false;
    problem.reset();
    stopWaiting();
}

void ReviewExportScheduler::stopWaiting() {
    if (timer) timer->cancel();
    timer.reset();
}

Task<void> ReviewExportScheduler::waitThenFire(std::weak_ptr<ReviewExportScheduler> weak,
                                               std::shared_ptr<TaskTimer> clock, BootClock::duration delay) {
    // A sleep cut short by cancellation is looked at below.
    Task<bool> sleep = sleepFor(std::move(clock), delay);
    co_await std::move(sleep);
    // Cancelled while it slept, even at the very moment the delay ended:
    // this wait was abandoned.
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return;
    std::function<Task<void>()> fire;
    {
        const auto scheduler = weak.lock();
        if (!scheduler) co_return;
        // Cleared before firing, so that a schedule() during the rewrite finds no timer and cannot
        // cancel the task running it.
        scheduler->timer.reset();
        // Copied out, so the call needs neither the scheduler nor its member to survive.
        fire = scheduler->fire;
    }
    Task<void> firing = fire();
    co_await std::move(firing);
}

}  // namespace auren
