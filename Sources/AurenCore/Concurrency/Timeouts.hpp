#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/FirstWinsGate.hpp"
#include "AurenCore/Concurrency/OnDrop.hpp"
#include "AurenCore/Concurrency/SharedDeadline.hpp"
#include "AurenCore/Concurrency/TimeoutOptions.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/TimedOutcome.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

namespace TimeoutsDetail {

// Runs `operation` to its outcome. An error is taken inside the catch and
// returned once the catch has ended, so the exception's last reference goes
// with the outcome to the thread that reads it.
template <class Outcome, class Operation>
Outcome runToOutcome(Operation& operation, std::stop_token token) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Operation&, std::stop_token>>) {
            operation(token);
            return Outcome::finished({});
        } else {
            return Outcome::finished(operation(token));
        }
    } catch (...) {
        error = std::current_exception();
    }
    return Outcome::finishedWithError(std::move(error));
}

}  // namespace TimeoutsDetail

// Runs `operation(token)` on `workers` and waits for it at most `limit` on
// the pool's timer (the boot clock), and, when `options.deadline` is given,
// at most until that shared deadline's instant. Returns how the wait ended; never
// throws for a time limit, a cancellation or the operation's error:
// - finished: the operation returned (its value) or threw (its error) first;
// - timedOut: the limit or the deadline passed first;
// - cancelled: `caller` was stopped first and `options.cancellable` is true,
//   or the pool shut down before the operation started (it never runs). With
//   `cancellable` false the caller's stop is ignored here (it stays requested
//   on the caller's own source for the caller to see afterwards).
// The operation is always started, even with a limit of zero or a caller
// already stopped. On timedOut or cancelled the call returns at once: the
// operation's token is stopped and nobody waits for it (the pool's owner
// joins it). A value it still returns afterwards goes, exactly once, to
// `options.discardingLate` (when given) on the operation's thread; a late error is
// dropped. The operation may outlive the call: it must own copies of
// everything it uses. Called on a thread of `workers` itself, the wait takes
// that thread while the operation runs on another (see WorkerPool's growth).
template <class Operation, class T = std::invoke_result_t<Operation&, std::stop_token>>
TimedOutcome<T> awaitWithTimeout(WorkerPool& workers, std::chrono::nanoseconds limit,
                                 std::type_identity_t<TimeoutOptions<T>> options, Operation operation,
                                 std::stop_token caller = {}) {
    using Outcome = TimedOutcome<T>;
    auto gate = std::make_shared<FirstWinsGate<Outcome>>();
    std::stop_source operationStop;

    // An operation the pool destroys without running it (dropped by the
    // shutdown while it waited for a thread) ends the wait as cancelled: the
    // pool's timer stops with the shutdown and would never end it. After a
    // run the gate is decided already.
    auto cancelUnrun = [gate] { gate->resolve(Outcome::cancelled()); };
    const bool started = workers.submit(
        [gate, operation = std::move(operation), discard = std::move(options.discardingLate),
         unrun = OnDrop<decltype(cancelUnrun)>(std::move(cancelUnrun))](std::stop_token token) mutable {
            Outcome outcome = TimeoutsDetail::runToOutcome<Outcome>(operation, token);
            const bool failed = outcome.value() == nullptr;
            if (gate->tryResolve(outcome) || failed || !discard) return;
            try {
                discard(std::move(*outcome.value()));
            } catch (...) {
                // Disposal of a late value has nobody to report to.
            }
        },
        operationStop.get_token());
    if (!started) return Outcome::cancelled();

    const auto timer = workers.timer();
    const auto cancelTimer = timer->schedule(timer->now() + limit, [gate] { gate->resolve(Outcome::timedOut()); });
    const auto cancelDeadline = options.deadline
                                    ? options.deadline->whenReached(timer, [gate] { gate->resolve(Outcome::timedOut()); })
                                    : std::function<void()>();

    Outcome outcome = [&] {
        auto onCancel = [gate] { gate->resolve(Outcome::cancelled()); };
        std::optional<std::stop_callback<decltype(onCancel)>> handler;
        if (options.cancellable) handler.emplace(caller, onCancel);
        return gate->wait();
    }();

    cancelTimer();
    if (cancelDeadline) cancelDeadline();
    if (!outcome.isFinished()) operationStop.request_stop();
    return outcome;
}

// Waits at most `limit` for an already running task to end; true when it
// ended in time. The task itself is never cancelled, and the caller's
// cancellation does not shorten the wait.
template <class T>
bool waitAtMost(WorkerPool& workers, std::chrono::nanoseconds limit, TaskHandle<T> task) {
    const auto outcome = awaitWithTimeout(workers, limit, {.cancellable = false},
                                          [task](std::stop_token token) { return task.wait(token); });
    return outcome.isFinished() && *outcome.value();
}

}  // namespace auren
