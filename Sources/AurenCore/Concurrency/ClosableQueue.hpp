#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// Values handed from producers that never wait to one reader that does. It
// keeps at most `capacity` unread values (the newest offer is the one
// refused). It closes once, normally or with an error: values queued before
// the close are still read, then the reader sees the end (or the error).
template <class Value>
class ClosableQueue {
public:
    enum class Offer { accepted, full, closed };

    explicit ClosableQueue(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    ClosableQueue(const ClosableQueue&) = delete;
    ClosableQueue& operator=(const ClosableQueue&) = delete;

    // Producer side; never waits.
    Offer offer(Value value) AUREN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            if (closed_) return Offer::closed;
            if (values_.size() >= capacity_) return Offer::full;
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
        return Offer::accepted;
    }

    // Closes the queue, with an error the reader gets after the values already
    // queued; only the first close counts. Answers whether this one did.
    bool close(std::exception_ptr error = nullptr) AUREN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            if (closed_) return false;
            closed_ = true;
            error_ = std::move(error);
        }
        changed_.notify_all();
        return true;
    }

    // Closes the queue at once: values not yet read are dropped. An earlier
    // close keeps its error.
    void cancel() AUREN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            values_.clear();
            closed_ = true;
        }
        changed_.notify_all();
    }

    // Reader side: the next value, waiting for one; nothing once the queue
    // closed normally; rethrows the error it closed with. Throws
    // CancellationError when `stop` is requested while waiting.
    std::optional<Value> next(std::stop_token stop = {}) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // The condition is read by the wait, with the lock held.
        const auto ready = [this]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return !values_.empty() || closed_; };
        if (!changed_.wait(lock, stop, ready)) throw CancellationError();
        if (!values_.empty()) {
            Value value = std::move(values_.front());
            values_.pop_front();
            return value;
        }
        if (error_) std::rethrow_exception(error_);
        return std::nullopt;
    }

    // The values waiting to be read.
    std::size_t size() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return values_.size();
    }

    bool isClosed() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return closed_;
    }

private:
    const std::size_t capacity_;
    mutable Mutex mutex_;
    // Waited on with the MutexLock itself: the wait with a stop token has no
    // ConditionVariable form.
    std::condition_variable_any changed_;
    std::deque<Value> values_ AUREN_GUARDED_BY(mutex_);
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;
    std::exception_ptr error_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
