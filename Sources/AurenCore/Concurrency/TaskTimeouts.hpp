#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/SharedDeadline.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/TimedOutcome.hpp"
#include "AurenCore/Concurrency/TimeoutOptions.hpp"

// Bounded waits for tasks: the awaitable forms of awaitWithTimeout and
// waitAtMost (Timeouts.hpp has the blocking forms for worker threads).
namespace auren {

namespace detail {

template <class T>
Task<void> runTimedOperation(Task<T> operation, Resolver<TimedOutcome<T>> resolver,
                             std::function<void(typename TimedOutcome<T>::Value)> discardingLate) {
    using Outcome = TimedOutcome<T>;
    std::optional<Outcome> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            outcome.emplace(Outcome::finished({}));
        } else {
            T value = co_await std::move(operation);
            outcome.emplace(Outcome::finished(std::move(value)));
        }
    } catch (...) {
        resolver.resolve(Outcome::finishedWithError(std::current_exception()));
        co_return;
    }
    if (resolver.tryResolve(*outcome) || !discardingLate) co_return;
    try {
        discardingLate(std::move(*outcome->value()));
    } catch (...) {
        // Disposal of a late value has nobody to report to.
    }
}

template <class T>
Task<bool> endOf(LaunchedTask<T> task) {
    try {
        co_await task;
    } catch (...) {
        // Ended all the same.
    }
    co_return true;
}

}  // namespace detail

// Runs `operation` as a task of its own on the awaiting task's executor and
// waits for it at most `limit` on `timer`, and, when `options.deadline` is
// given, at most until that shared deadline's instant. Yields how the wait ended, never
// throwing for a time limit, a cancellation or the operation's error:
// finished (the operation's value or error), timedOut, or cancelled (the
// awaiting task was cancelled first and `options.cancellable` is true; otherwise its
// cancellation is left for it to see afterwards). The operation always
// starts, even with a limit of zero or an awaiting task already cancelled.
// On timedOut or cancelled the operation's task is cancelled and nobody
// waits for it; a value it still yields goes once to
// `options.discardingLate`, a
// late error is dropped. The operation does not see the awaiting task's
// cancellation, only its own.
template <class T>
Task<TimedOutcome<T>> awaitWithTimeout(std::shared_ptr<TaskTimer> timer, BootClock::duration limit,
                                       std::type_identity_t<TimeoutOptions<T>> options, Task<T> operation) {
    using Outcome = TimedOutcome<T>;
    const std::stop_token caller = co_await currentToken();
    const std::shared_ptr<Executor> executor = co_await currentExecutor();
    auto made = makePending<Outcome>();
    const WeakResolver<Outcome> weak = made.first.weak();

    // The operation, the timer and the deadline hold the resolver; this
    // frame only the weak one of its cancellation handler. The deadline
    // waits on `timer` too: no thread of its own.
    const auto running =
        launch(executor, detail::runTimedOperation(std::move(operation), made.first, std::move(options.discardingLate)));
    const auto cancelDeadline =
        options.deadline
            ? options.deadline->whenReached(timer, [resolver = made.first] { resolver.resolve(Outcome::timedOut()); })
            : std::function<void()>();
    const auto cancelTimer = timer->schedule(
        timer->now() + limit, [resolver = std::move(made.first)] { resolver.resolve(Outcome::timedOut()); });

    std::optional<Outcome> outcome;
    {
        std::optional<std::stop_callback<std::function<void()>>> onCancel;
        if (options.cancellable) onCancel.emplace(caller, [weak] { weak.resolve(Outcome::cancelled()); });
        outcome.emplace(co_await std::move(made.second));
    }
    cancelTimer();
    if (cancelDeadline) cancelDeadline();
    if (!outcome->isFinished()) running.cancel();
    co_return std::move(*outcome);
}

// Waits at most `limit` for a launched task to end; true when it ended in
// time. The task is never cancelled, and cancelling the awaiting task does
// not shorten the wait.
template <class T>
Task<bool> waitAtMost(std::shared_ptr<TaskTimer> timer, BootClock::duration limit, LaunchedTask<T> task) {
    const auto outcome =
        co_await awaitWithTimeout<bool>(std::move(timer), limit, {.cancellable = false}, detail::endOf(std::move(task)));
    co_return outcome.isFinished();
}

}  // namespace auren
