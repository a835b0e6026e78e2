/*
 * Shares one loop's iterations between the caller and the workers through a counter guarded by the
 * mutex. forEach publishes the loop, wakes the workers and joins in. Each thread claims an index
 * under the lock, runs it unlocked and counts it as done; the last one wakes the caller.
 */
#include "AurenSpeakers/Echo/EchoBlockPool.hpp"

#include <pthread.h>

#include <optional>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

EchoBlockPool::EchoBlockPool(std::size_t threadCount, const StartThread& start) {
    // Room first: a thread once started is always kept.
    if (threadCount > 1) workers_.reserve(threadCount - 1);
    for (std::size_t i = 1; i < threadCount; ++i) {
        std::optional<std::thread> thread = startedThread(start, [this] { work(); });
        if (!thread) break;  // fewer threads: the caller runs what they would have
        workers_.push_back(std::move(*thread));
    }
}

EchoBlockPool::~EchoBlockPool() {
    {
        MutexLock lock(mutex_);
        // Set under the lock, so a worker about to wait cannot miss the wake.
        stopping_ = true;
    }
    started_.notifyAll();
    for (auto& worker : workers_) worker.join();
}

void EchoBlockPool::forEach(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    MutexLock lock(mutex_);
    body_ = &body;
    count_ = count;
    next_ = 0;
    done_ = 0;
    failure_ = nullptr;
    // Lets a worker tell a new loop from a spurious wake.
    ++generation_;
    started_.notifyAll();
    runIterations(lock);
    while (done_ != count_) finished_.wait(lock);
    // No iteration uses the caller's function once done_ equals count_.
    body_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void EchoBlockPool::runIterations(MutexLock& lock) {
    while (body_ != nullptr && next_ < count_) {
        const std::size_t index = next_++;
        const auto* body = body_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*body)(index);
        } catch (...) {
            // Kept rather than let out: an exception leaving a worker would end the process, and
            // done_ must still rise.
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        if (++done_ == count_) finished_.notifyAll();
    }
}

void EchoBlockPool::work() {
    pthread_setname_np(pthread_self(), "auren-echo");
    MutexLock lock(mutex_);
    std::uint64_t seen = 0;
    while (true) {
        while (!stopping_ && generation_ == seen) started_.wait(lock);
        if (stopping_) return;
        seen = generation_;
        runIterations(lock);
    }
}

}  // namespace auren
