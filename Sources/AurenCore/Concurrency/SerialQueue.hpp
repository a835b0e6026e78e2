#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <type_traits>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

namespace auren {

// A serial queue: one worker thread that runs submitted jobs one at a time,
// in submission order. Destroying the queue runs the jobs already submitted,
// then ends the thread; a queue must not be destroyed by one of its own jobs.
// A job must not throw: an exception that escapes a job posted with `async`
// ends the process, as on any thread.
class SerialQueue final : public Executor {
public:
    // `label` names the queue ("ca.tavaro.auren.screen"); the worker thread
    // is named after it ("auren.screen").
    // `workers`, when given, runs the work its tasks send off (see
    // Executor::workers) and outlives the queue.
    explicit SerialQueue(std::string label, WorkerPool* workers = nullptr);
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const noexcept { return label_; }

    // Queues `job` and returns at once.
    void async(std::function<void()> job) AUREN_EXCLUDES(mutex_);
    void post(std::function<void()> job) override { async(std::move(job)); }
    WorkerPool* workers() const noexcept override { return workers_; }

    // Runs `job` on the queue and waits for its result (or rethrows its
    // exception). Called from a job of this same queue, it runs `job` at once
    // in place instead of waiting for itself.
    template <class F>
    auto sync(F job) -> std::invoke_result_t<F&> {
        using Result = std::invoke_result_t<F&>;
        if (isCurrent()) return job();
        std::packaged_task<Result()> task(std::move(job));
        std::future<Result> result = task.get_future();
        async([&task] { task(); });
        return result.get();
    }

    // True on the queue's own thread.
    bool isCurrent() const noexcept { return std::this_thread::get_id() == workerID_; }

private:
    void run() AUREN_EXCLUDES(mutex_);

    const std::string label_;
    WorkerPool* const workers_;
    Mutex mutex_;
    ConditionVariable wake_;
    std::deque<std::function<void()>> jobs_ AUREN_GUARDED_BY(mutex_);
    bool stopping_ AUREN_GUARDED_BY(mutex_) = false;
    std::thread::id workerID_;
    std::thread worker_;
};

}  // namespace auren
