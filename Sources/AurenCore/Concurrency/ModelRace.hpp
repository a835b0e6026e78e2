#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Concurrency/FirstWinsGate.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"

namespace auren {

// The one way the text repairs reach a language model: instructions and a
// prompt in, the reply text out, or an exception when the model was
// unavailable, refused or failed. Callable from any thread; each call stands
// alone. A supplier that checks `token` frees the model sooner when a race it
// takes part in has already ended.
using ModelFunction =
    std::function<std::string(const std::string& instructions, const std::string& prompt, std::stop_token token)>;

namespace ModelRace {

// The outcome of one race: the operation's value, the time limit passed
// first, or the operation threw (or the caller was cancelled) first.
template <class T>
class Race {
public:
    enum class Kind { value, timedOut, failed };

    static Race won(T value) { return Race(Value{std::move(value)}); }
    static Race timedOut() { return Race(TimedOut{}); }
    static Race failed() { return Race(Failed{}); }

    Kind kind() const noexcept { return static_cast<Kind>(state_.index()); }

    // The operation's value when it won, else null.
    const T* value() const noexcept {
        const auto* won = std::get_if<Value>(&state_);
        return won ? &won->value : nullptr;
    }
    T* value() noexcept {
        auto* won = std::get_if<Value>(&state_);
        return won ? &won->value : nullptr;
    }

    bool operator==(const Race& other) const = default;

private:
    struct Value {
        T value;
        bool operator==(const Value&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    struct Failed {
        bool operator==(const Failed&) const = default;
    };

    template <class Case>
    explicit Race(Case c) : state_(std::move(c)) {}

    // In the order of Kind.
    std::variant<Value, TimedOut, Failed> state_;
};

template <class T>
using RaceGate = FirstWinsGate<Race<T>>;

// Races `operation(token)` against `timeout` on the boot clock and returns
// whichever ends first, exactly once (awaitWithTimeout, with a stop of
// `caller` ending the race as failed at once). When the race is decided
// neither side is waited for: the losing operation runs on until it notices
// its token, and whatever it still returns or throws is dropped. It can
// outlive this call, so it must own copies of everything it uses (capture by
// value, never references into the caller's frame). The operation runs on
// the current pool (WorkerPool::current). A limit of zero or less
// times out unless the operation has already ended.
template <class Operation, class T = std::invoke_result_t<Operation&, std::stop_token>>
Race<T> firstOf(std::chrono::nanoseconds timeout, Operation operation, std::stop_token caller = {}) {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "a race's operation returns a value");
    auto outcome = awaitWithTimeout(WorkerPool::current(), timeout, {}, std::move(operation), caller);
    if (outcome.isTimedOut()) return Race<T>::timedOut();
    if (T* value = outcome.value()) return Race<T>::won(std::move(*value));
    return Race<T>::failed();  // the operation threw, or the caller was cancelled
}

}  // namespace ModelRace
}  // namespace auren
