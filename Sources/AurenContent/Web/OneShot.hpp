#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// A rendezvous for one exchange: a callback (a page's script answer, a
// navigation event) delivers a result from any thread, and one task awaits
// it. The first delivery counts, every later one is dropped; the waiter is
// resumed on its own executor, after the lock is let go. Made with
// std::make_shared (a timed wait's timer holds it weakly) and never reset.
//
//   auto shot = std::make_shared<OneShot<std::string>>();
//   callback([shot](std::string answer) { shot->resume(std::move(answer)); });
//   std::string answer = co_await shot->wait();
template <class T>
class OneShot : public std::enable_shared_from_this<OneShot<T>> {
public:
    // A value, or an error to raise in the waiter.
    using Result = std::variant<T, std::exception_ptr>;

    OneShot() = default;
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    // Delivers `result`; callable from any thread, any number of times.
    void resume(Result result) AUREN_EXCLUDES(mutex_) {
        std::optional<Waiter> waiter;
        {
            MutexLock lock(mutex_);
            if (std::holds_alternative<Idle>(state_)) {
                state_ = Delivered{std::move(result)};
                return;
            }
            auto* waiting = std::get_if<Waiter>(&state_);
            if (!waiting) return;  // delivered or done: dropped
            waiter = std::move(*waiting);
            waiter->arrival->result = std::move(result);
            state_ = Done{};
        }
        waiter->root->schedule(waiter->handle);
    }

    // The delivered value, or the delivered error raised. Cancelling the
    // waiting task delivers CancellationError: a result that came first wins,
    // and a task cancelled before it waits ends at once unless one came. One
    // waiter only.
    Task<T> wait() {
        // The waiting frame keeps this object while it waits.
        const std::shared_ptr<OneShot> self = this->shared_from_this();
        const std::weak_ptr<OneShot> weak = self;
        const std::stop_token token = co_await currentToken();
        std::stop_callback onCancel(token, [weak] {
            if (const auto shot = weak.lock()) shot->resume(std::make_exception_ptr(CancellationError()));
        });
        Result result = co_await Arrival{self.get()};
        if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
        co_return std::move(std::get<T>(result));
    }

    // As `wait`, but `orElse` is delivered once `timeout` has passed on
    // `timer` without a result (at once for a timeout of zero or less). The
    // timer holds this object weakly and is cancelled when the wait ends, so
    // that it never delivers after.
    Task<T> wait(BootClock::duration timeout, Result orElse, std::shared_ptr<TaskTimer> timer) {
        const std::weak_ptr<OneShot> weak = this->weak_from_this();
        const auto cancelTimer = timer->schedule(timer->now() + timeout, [weak, orElse = std::move(orElse)] {
            if (const auto shot = weak.lock()) shot->resume(orElse);
        });
        try {
            T value = co_await wait();
            cancelTimer();
            co_return value;
        } catch (...) {
            cancelTimer();
            throw;
        }
    }

private:
    struct Arrival;
    struct Idle {};
    struct Delivered {
        Result result;
    };
    struct Waiter {
        Arrival* arrival = nullptr;
        std::shared_ptr<detail::TaskRoot> root;
        std::coroutine_handle<> handle;
    };
    struct Done {};

    // Suspends the waiter unless a result is there; the result is written
    // into it before it is resumed.
    struct Arrival {
        OneShot* shot;
        std::optional<Result> result{};

        bool await_ready() const noexcept { return false; }
        template <detail::KitPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiting) {
            return shot->park(*this, awaiting.promise().root->shared_from_this(), awaiting);
        }
        Result await_resume() { return std::move(*result); }
    };

    // False when a result was there (the waiter goes on at once).
    bool park(Arrival& arrival, std::shared_ptr<detail::TaskRoot> root, std::coroutine_handle<> handle)
        AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (auto* delivered = std::get_if<Delivered>(&state_)) {
            arrival.result = std::move(delivered->result);
            state_ = Done{};
            return false;
        }
        if (!std::holds_alternative<Idle>(state_)) throw std::logic_error("A one-shot wait has one waiter.");
        state_ = Waiter{&arrival, std::move(root), handle};
        return true;
    }

    Mutex mutex_;
    std::variant<Idle, Delivered, Waiter, Done> state_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
