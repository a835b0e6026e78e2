#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenMeeting/Live/Concurrency/WakeSignal.hpp"

namespace auren {

// A first-in, first-out queue between producers on any thread, which never
// wait, and one consumer. Each item has a cost (for audio frames, their
// seconds); an unforced push is refused once the cost of what waits would
// pass the capacity, except that a queue holding nothing with a cost takes
// any one item. The consumer's `next` waits while the queue is empty and
// gives nothing once it is closed and drained, or when the consumer is
// cancelled. Only one thread may call `next` at a time.
//
// `cost` is called when an item is pushed (outside the lock) and again when
// it is taken (under the lock): it must be a cheap, pure function of the item.
template <class T>
class WorkQueue {
public:
    using Cost = std::function<double(const T&)>;

    // What the queue holds, for status and tests.
    struct Snapshot {
        std::size_t stored = 0;  // delivered items not yet compacted away, and those waiting
        std::size_t head = 0;    // index of the next item to deliver
        double load = 0;         // total cost of the items waiting
        bool closed = false;
        bool operator==(const Snapshot&) const = default;
    };

    WorkQueue(double capacity, Cost cost) : capacity_(capacity), cost_(std::move(cost)) {}
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    double capacity() const noexcept { return capacity_; }

    // Queues the item; false when the queue is closed or, unless `force`,
    // when the item would take the load past the capacity.
    bool push(T item, bool force = false) {
        const double cost = cost_(item);
        {
            MutexLock lock(mutex_);
            if (closed_) return false;
            if (!force && load_ > 0 && capacity_ < load_ + cost) return false;
            items_.push_back(std::move(item));
            load_ += cost;
        }
        wake_.send();
        return true;
    }

    // The next item in push order; nothing once the queue is closed and
    // drained, or when `token` is stopped while waiting.
    std::optional<T> next(std::stop_token token = {}) {
        for (;;) {
            bool closed = false;
            {
                MutexLock lock(mutex_);
                if (auto item = take()) return item;
                closed = closed_;
            }
            if (closed) return std::nullopt;
            if (!wake_.wait(token)) return std::nullopt;
        }
    }

    // Closes the queue for good. The items already queued are still
    // delivered, unless `discarding`, which drops them at once.
    void close(bool discarding) {
        {
            MutexLock lock(mutex_);
            closed_ = true;
            if (discarding) {
                items_ = {};
                head_ = 0;
                load_ = 0;
            }
        }
        wake_.send();
    }

    // Closes; what is queued is still delivered.
    void finish() { close(false); }
    // Closes and drops what is queued.
    void cancel() { close(true); }

    Snapshot snapshot() const {
        MutexLock lock(mutex_);
        return Snapshot{items_.size(), head_, load_, closed_};
    }

private:
    // Under the lock. Delivered items are not removed one by one: the head
    // moves on, and the delivered prefix is dropped in one step once more
    // than 256 items were delivered and they make up more than half of the
    // storage. An empty queue keeps its storage for the next burst.
    std::optional<T> take() AUREN_REQUIRES(mutex_) {
        if (head_ < items_.size()) {
            const std::size_t index = head_;
            std::optional<T> item(std::move(items_[index]));
            head_ = index + 1;
            load_ = std::max(load_ - cost_(*item), 0.0);
            if (index >= 256 && items_.size() < 2 * head_) {
                items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
            return item;
        }
        items_.clear();
        head_ = 0;
        load_ = 0;
        return std::nullopt;
    }

    const double capacity_;
    const Cost cost_;
    mutable Mutex mutex_;
    std::vector<T> items_ AUREN_GUARDED_BY(mutex_);
    std::size_t head_ AUREN_GUARDED_BY(mutex_) = 0;
    double load_ AUREN_GUARDED_BY(mutex_) = 0;
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;
    WakeSignal wake_;
};

}  // namespace auren
