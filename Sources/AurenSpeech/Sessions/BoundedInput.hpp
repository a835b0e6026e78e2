#pragma once

#include <condition_variable>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// A channel holding at most one element in transit from one producer to one
// consumer: a producer sending faster than the consumer takes waits, so the
// audio producer feels back-pressure and memory stays bounded. The input
// ends normally (`finish`, after which an element already sent is still
// delivered) or with a failure (`fail`, which drops it). A producer or
// consumer whose wait is cancelled ends the input, so the other side wakes.
template <class Element>
class BoundedInput {
public:
    // Hands one element over, waiting while the slot is full. Throws
    // CancellationError when `token` is stopped (the input then ends), the
    // recorded failure, or "The speech input has ended.".
    void send(Element element, std::stop_token token) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // The condition is read by the wait, with the lock held.
        changed_.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return !pending_ || ended_; });
        if (token.stop_requested()) {
            finishLocked();
            throw CancellationError();
        }
        if (failure_) std::rethrow_exception(failure_);
        if (ended_) throw AurenError::invalidInput("The speech input has ended.");
        pending_.emplace(std::move(element));
        changed_.notify_all();
    }

    // The next element, or nothing at the end of the input (at once once it
    // has failed). A consumer cancelled while waiting ends the input.
    std::optional<Element> nextInput(std::stop_token token) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // The condition is read by the wait, with the lock held.
        changed_.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return failure_ || pending_ || ended_; });
        if (failure_) return std::nullopt;
        if (pending_) {
            std::optional<Element> element = std::move(pending_);
            pending_.reset();
            changed_.notify_all();
            return element;
        }
        if (!ended_) finishLocked();
        return std::nullopt;
    }

    // Ends the input; an element already sent is still delivered.
    void finish() AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        finishLocked();
    }

    // Ends the input with `error` (the first failure is kept) and drops what
    // was sent but not taken.
    void fail(std::exception_ptr error) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (!failure_) failure_ = std::move(error);
        pending_.reset();
        finishLocked();
    }

    std::exception_ptr failure() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return failure_;
    }

    bool isEnded() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return ended_;
    }

private:
    void finishLocked() AUREN_REQUIRES(mutex_) {
        ended_ = true;
        changed_.notify_all();
    }

    mutable Mutex mutex_;
    // Waited on with the MutexLock itself: the wait with a stop token has no
    // ConditionVariable form.
    std::condition_variable_any changed_;
    std::optional<Element> pending_ AUREN_GUARDED_BY(mutex_);
    bool ended_ AUREN_GUARDED_BY(mutex_) = false;
    std::exception_ptr failure_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
