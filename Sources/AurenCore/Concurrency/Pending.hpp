#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Task.hpp"

// A result that another thread delivers to one waiting task: the bridge
// between the coroutine kit and callbacks, worker threads and timers.
//
//   auto [resolver, pending] = makePending<int>();
//   worker(std::move(resolver));          // calls resolver.resolve(42) later, from any thread
//   int value = co_await std::move(pending);
//
// The first resolve (or fail) decides; later ones are ignored and answer
// false. When every copy of the resolver is gone without deciding, the
// waiting task gets CancellationError: work that was abandoned never leaves
// its waiter suspended for ever. A WeakResolver decides too but does not keep
// the result open (it suits a cancellation handler inside the waiting task).
namespace auren {

namespace detail {

template <class T>
class PendingState {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Decides with `value` (moved from only then); false when decided before.
    bool tryResolve(Value& value) { return decide([&](auto& result) { result.template emplace<1>(std::move(value)); }); }
    bool fail(std::exception_ptr error) {
        return decide([&](auto& result) { result.template emplace<2>(std::move(error)); });
    }

    bool isDecided() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return result_.index() != 0;
    }

    // Parks the waiting coroutine; false when the result is already there.
    bool park(std::shared_ptr<TaskRoot> owner, std::coroutine_handle<> handle) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (result_.index() != 0) return false;
        waiter_.emplace(std::move(owner), handle);
        return true;
    }

    // The result, taken once: a value is moved out and so is an error, so
    // that the waiter's copies alone keep the error and its end happens on
    // the waiter's side, ordered after its last use, not on whichever thread
    // lets go of the state last.
    Value take() AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (auto* error = std::get_if<2>(&result_)) {
            std::exception_ptr taken = std::exchange(*error, nullptr);
            assert(taken && "a result is taken once");
            std::rethrow_exception(std::move(taken));
        }
        return std::move(std::get<1>(result_));
    }

private:
    template <class Set>
    bool decide(Set set) AUREN_EXCLUDES(mutex_) {
        std::optional<std::pair<std::shared_ptr<TaskRoot>, std::coroutine_handle<>>> waiter;
        {
            MutexLock lock(mutex_);
            if (result_.index() != 0) return false;
            set(result_);
            waiter = std::exchange(waiter_, std::nullopt);
        }
        if (waiter) waiter->first->schedule(waiter->second);
        return true;
    }

    mutable Mutex mutex_;
    std::variant<std::monostate, Value, std::exception_ptr> result_ AUREN_GUARDED_BY(mutex_);
    std::optional<std::pair<std::shared_ptr<TaskRoot>, std::coroutine_handle<>>> waiter_ AUREN_GUARDED_BY(mutex_);
};

// Shared by the copies of one resolver; its end without a decision is a
// cancellation.
template <class T>
struct ResolverLife {
    explicit ResolverLife(std::shared_ptr<PendingState<T>> state) : state(std::move(state)) {}
    ResolverLife(const ResolverLife&) = delete;
    ResolverLife& operator=(const ResolverLife&) = delete;
    ~ResolverLife() { state->fail(std::make_exception_ptr(CancellationError())); }

    const std::shared_ptr<PendingState<T>> state;
};

template <class T>
struct PendingAwaiter {
    std::shared_ptr<PendingState<T>> state;

    bool await_ready() const { return state->isDecided(); }
    template <KitPromise P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        return state->park(awaiting.promise().root->shared_from_this(), awaiting);
    }
    T await_resume() {
        if constexpr (std::is_void_v<T>) {
            state->take();
        } else {
            return state->take();
        }
    }
};

}  // namespace detail

// The waiting end: awaited once, by one task.
template <class T>
class Pending {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    explicit Pending(std::shared_ptr<detail::PendingState<T>> state) : state_(std::move(state)) {}

    bool isDecided() const { return state_->isDecided(); }

    detail::PendingAwaiter<T> operator co_await() && noexcept { return detail::PendingAwaiter<T>{std::move(state_)}; }

private:
    std::shared_ptr<detail::PendingState<T>> state_;
};

// A deciding end that does not keep the result open.
template <class T>
class WeakResolver {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    WeakResolver() = default;
    explicit WeakResolver(std::weak_ptr<detail::ResolverLife<T>> life) : life_(std::move(life)) {}

    bool tryResolve(Value& value) const {
        const auto life = life_.lock();
        return life && life->state->tryResolve(value);
    }
    bool resolve(Value value = Value{}) const { return tryResolve(value); }
    bool fail(std::exception_ptr error) const {
        const auto life = life_.lock();
        return life && life->state->fail(std::move(error));
    }

private:
    std::weak_ptr<detail::ResolverLife<T>> life_;
};

// The delivering end; copyable, callable from any thread.
template <class T>
class Resolver {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    explicit Resolver(std::shared_ptr<detail::ResolverLife<T>> life) : life_(std::move(life)) {}

    // Decides with `value`, moving from it only then; false when the result
    // was decided before.
    bool tryResolve(Value& value) const { return life_->state->tryResolve(value); }
    bool resolve(Value value = Value{}) const { return tryResolve(value); }
    bool fail(std::exception_ptr error) const { return life_->state->fail(std::move(error)); }

    // Runs `body` and delivers its value or its exception.
    template <class Body>
    bool deliver(Body&& body) const {
        try {
            if constexpr (std::is_void_v<T>) {
                std::forward<Body>(body)();
                return resolve();
            } else {
                return resolve(std::forward<Body>(body)());
            }
        } catch (...) {
            return fail(std::current_exception());
        }
    }

    WeakResolver<T> weak() const { return WeakResolver<T>(life_); }

private:
    std::shared_ptr<detail::ResolverLife<T>> life_;
};

template <class T>
std::pair<Resolver<T>, Pending<T>> makePending() {
    auto state = std::make_shared<detail::PendingState<T>>();
    return {Resolver<T>(std::make_shared<detail::ResolverLife<T>>(state)), Pending<T>(state)};
}

}  // namespace auren
