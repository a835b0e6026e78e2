#pragma once

#include <cassert>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace auren {

// A meeting point for one outcome and one waiter: the first resolve decides
// the outcome, every later one is ignored. Any number of threads may resolve
// at the same moment; the waiter blocks until the outcome is decided.
template <class Outcome>
class FirstWinsGate {
public:
    // Records `outcome` when the gate is still open and returns true; moves
    // from `outcome` only then. Returns false, leaving `outcome` as it was,
    // when another outcome was decided first.
    bool tryResolve(Outcome& outcome) {
        {
            std::lock_guard lock(mutex_);
            if (decided_) return false;
            outcome_.emplace(std::move(outcome));
            decided_ = true;
        }
        decidedSignal_.notify_all();
        return true;
    }

    bool resolve(Outcome outcome) { return tryResolve(outcome); }

    bool isDecided() const {
        std::lock_guard lock(mutex_);
        return decided_;
    }

    // Blocks until an outcome is decided and hands it over. One waiter per
    // gate: the outcome is moved to it.
    Outcome wait() {
        std::unique_lock lock(mutex_);
        decidedSignal_.wait(lock, [&] { return decided_; });
        assert(!handedOver_ && "a gate has one waiter");
        handedOver_ = true;
        return std::move(*outcome_);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable decidedSignal_;
    bool decided_ = false;
    bool handedOver_ = false;
    std::optional<Outcome> outcome_;
};

}  // namespace auren
