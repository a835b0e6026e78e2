#pragma once

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

// The review's two ways of running work on the worker pool from a task of
// its main executor: cancelled with the awaiting task, or as an outcome
// that ignores it.
struct ReviewOffload {
    // The outcome of detachedResult: the work's value or the error it threw.
    template <class T>
    using Outcome = std::variant<std::conditional_t<std::is_void_v<T>, std::monostate, T>, std::exception_ptr>;

    // Runs `work(token)` on the worker pool and yields its value or rethrows
    // its error. Cancelling the awaiting task stops the work's token, and the
    // await then throws CancellationError whatever the work ended with. The
    // work must own what it uses.
    template <class Work, class R = std::invoke_result_t<Work&, std::stop_token>>
    static Task<R> cancellable(Work work) {
        const std::stop_token stop = co_await currentToken();
        Task<R> running = offload(std::move(work));
        try {
            if constexpr (std::is_void_v<R>) {
                co_await std::move(running);
            } else {
                R value = co_await std::move(running);
                if (stop.stop_requested()) throw CancellationError();
                co_return value;
            }
        } catch (...) {
            if (stop.stop_requested()) throw CancellationError();
            throw;
        }
        if constexpr (std::is_void_v<R>) {
            if (stop.stop_requested()) throw CancellationError();
        }
    }

    // Runs `work(token)` on the worker pool, whose shutdown alone stops the
    // token, and yields its outcome: never throws, and the awaiting task's
    // cancellation is not passed on. A pool shutting down before the work
    // ran gives CancellationError as the outcome.
    template <class Work, class R = std::invoke_result_t<Work&, std::stop_token>>
    static Task<Outcome<R>> detachedResult(Work work) {
        WorkerPool* const own = co_await currentWorkers();
        WorkerPool& workers = own ? *own : WorkerPool::current();
        auto made = makePending<R>();
        workers.submit([resolver = std::move(made.first), work = std::move(work)](std::stop_token token) mutable {
            resolver.deliver([&] { return work(token); });
        });
        try {
            if constexpr (std::is_void_v<R>) {
                co_await std::move(made.second);
                co_return Outcome<R>(std::in_place_index<0>);
            } else {
                co_return Outcome<R>(std::in_place_index<0>, co_await std::move(made.second));
            }
        } catch (...) {
            co_return Outcome<R>(std::in_place_index<1>, std::current_exception());
        }
    }
};

}  // namespace auren
