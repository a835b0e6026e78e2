#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace auren {

// How a bounded wait ended: the operation finished (with its value or the
// error it threw), the time limit or shared deadline passed first, or the
// waiting caller was cancelled first.
template <class T>
class TimedOutcome {
public:
    enum class Kind { finished, timedOut, cancelled };
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static TimedOutcome finished(Value value) { return TimedOutcome(Finished{std::move(value)}); }
    static TimedOutcome finishedWithError(std::exception_ptr error) { return TimedOutcome(Finished{std::move(error)}); }
    static TimedOutcome timedOut() { return TimedOutcome(TimedOut{}); }
    static TimedOutcome cancelled() { return TimedOutcome(Cancelled{}); }

    Kind kind() const noexcept { return static_cast<Kind>(state_.index()); }
    bool isFinished() const noexcept { return kind() == Kind::finished; }
    bool isTimedOut() const noexcept { return kind() == Kind::timedOut; }
    bool isCancelled() const noexcept { return kind() == Kind::cancelled; }

    // The operation's value when it finished without an error, else null.
    const Value* value() const noexcept {
        const auto* done = std::get_if<Finished>(&state_);
        return done ? std::get_if<Value>(&done->result) : nullptr;
    }
    Value* value() noexcept {
        auto* done = std::get_if<Finished>(&state_);
        return done ? std::get_if<Value>(&done->result) : nullptr;
    }

    // The error the operation threw when it finished with one, else null.
    std::exception_ptr error() const noexcept {
        const auto* done = std::get_if<Finished>(&state_);
        const auto* thrown = done ? std::get_if<std::exception_ptr>(&done->result) : nullptr;
        return thrown ? *thrown : nullptr;
    }

private:
    struct Finished {
        std::variant<Value, std::exception_ptr> result;
    };
    struct TimedOut {};
    struct Cancelled {};

    template <class Case>
    explicit TimedOutcome(Case c) : state_(std::move(c)) {}

    // In the order of Kind.
    std::variant<Finished, TimedOut, Cancelled> state_;
};

}  // namespace auren
