#pragma once

#include <cassert>
#include <optional>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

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
    bool tryResolve(Outcome& outcome) AUREN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            if (decided_) return false;
            outcome_.emplace(std::move(outcome));
            decided_ = true;
        }
        decidedSignal_.notifyAll();
        return true;
    }

    bool resolve(Outcome outcome) AUREN_EXCLUDES(mutex_) { return tryResolve(outcome); }

    bool isDecided() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return decided_;
    }

    // Blocks until an outcome is decided and hands it over. One waiter per
    // gate: the outcome is moved to it.
    Outcome wait() AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        while (!decided_) decidedSignal_.wait(lock);
        assert(!handedOver_ && "a gate has one waiter");
        handedOver_ = true;
        return std::move(*outcome_);
    }

private:
    mutable Mutex mutex_;
    ConditionVariable decidedSignal_;
    bool decided_ AUREN_GUARDED_BY(mutex_) = false;
    bool handedOver_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<Outcome> outcome_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
