#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

namespace auren {

// An executor that runs nothing until a test pumps it, on the pumping thread.
// Posting is thread-safe; jobs run one at a time in posting order.
class ManualExecutor final : public Executor {
public:
    // `workers` (owned by the test, outliving the executor) runs the work
    // the executor's tasks send off; without it they cannot offload.
    explicit ManualExecutor(WorkerPool* workers = nullptr) noexcept : workers_(workers) {}
    explicit ManualExecutor(WorkerPool& workers) noexcept : workers_(&workers) {}

    WorkerPool* workers() const noexcept override { return workers_; }
    void post(std::function<void()> job) override AUREN_EXCLUDES(mutex_);

    // Runs the oldest queued job; false when there was none.
    bool runOne() AUREN_EXCLUDES(mutex_);

    // Runs jobs until the queue is empty, including jobs posted by the jobs
    // it runs; returns how many ran.
    std::size_t runUntilIdle() AUREN_EXCLUDES(mutex_);

    std::size_t pendingCount() const AUREN_EXCLUDES(mutex_);

private:
    WorkerPool* const workers_;
    mutable Mutex mutex_;
    std::deque<std::function<void()>> jobs_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
