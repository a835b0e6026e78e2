#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

// Work a task sends elsewhere and awaits without blocking its thread.
namespace auren {

// Runs `work(token)` on the worker pool of the awaiting task's executor (the
// current pool when the executor has none, see WorkerPool::current) and
// yields its value or rethrows its exception. The token is stopped when the
// awaiting task is cancelled or the pool shuts down. The work may outlive the
// task that awaits it: it must own what it uses. Throws CancellationError
// when the pool is shutting down (the work then never runs).
template <class Work, class R = std::invoke_result_t<Work&, std::stop_token>>
Task<R> offload(Work work) {
    const std::stop_token token = co_await currentToken();
    WorkerPool* const own = co_await currentWorkers();
    WorkerPool& workers = own ? *own : WorkerPool::current();
    auto made = makePending<R>();
    workers.submit(
        [resolver = std::move(made.first), work = std::move(work)](std::stop_token jobToken) mutable {
            resolver.deliver([&] { return work(jobToken); });
        },
        token);
    co_return co_await std::move(made.second);
}

// Runs `work()` as a job of `executor` (a serial queue, say) and yields its
// value or rethrows its exception; CancellationError when the executor drops
// the job without running it.
template <class Work, class R = std::invoke_result_t<Work&>>
Task<R> runOn(std::shared_ptr<Executor> executor, Work work) {
    auto made = makePending<R>();
    executor->post([resolver = std::move(made.first), work = std::move(work)]() mutable {
        resolver.deliver([&] { return work(); });
    });
    co_return co_await std::move(made.second);
}

// Sleeps until `deadline` on `timer`; true when it was reached, false when
// the task was cancelled first (also before the call) or the timer dropped
// the sleep.
inline Task<bool> sleepUntil(std::shared_ptr<TaskTimer> timer, BootClock::time_point deadline) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return false;
    auto made = makePending<bool>();
    const WeakResolver<bool> weak = made.first.weak();
    // Only the timer holds the resolver: a timer that drops the sleep ends it.
    const auto cancelTimer =
        timer->schedule(deadline, [resolver = std::move(made.first)] { resolver.resolve(true); });
    std::stop_callback onStop(token, [weak, cancelTimer] {
        cancelTimer();
        weak.resolve(false);
    });
    try {
        co_return co_await std::move(made.second);
    } catch (const CancellationError&) {
        co_return false;
    }
}

// sleepUntil(now + duration); a duration of zero or less returns at once.
inline Task<bool> sleepFor(std::shared_ptr<TaskTimer> timer, BootClock::duration duration) {
    const auto deadline = timer->now() + duration;
    co_return co_await sleepUntil(std::move(timer), deadline);
}

}  // namespace auren
