#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"

namespace auren {

// Starts one piece of failable work on a worker pool so that a cancellation
// is never lost, whether it comes before or after the start: a cancel() that
// comes first makes start() return a task that ends with CancellationError
// without running the work; a cancel() that comes later stops the running
// work's token. Shared by reference; cancel() may be called from any thread,
// any number of times.
template <class Success>
class CancellableStart {
public:
    CancellableStart() = default;
    CancellableStart(const CancellableStart&) = delete;
    CancellableStart& operator=(const CancellableStart&) = delete;

    // Starts `work(token)` on `workers` and returns its task; the caller gets the work's
    // value, its error, or CancellationError from the task. Called at most
    // once per instance: a second call throws std::logic_error.
    TaskHandle<Success> start(WorkerPool& workers, std::function<Success(std::stop_token)> work)
        AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (task_) throw std::logic_error("CancellableStart::start was called twice.");
        const bool cancelledFirst = cancelled_;
        TaskHandle<Success> task = startTask(workers, [cancelledFirst, work = std::move(work)](std::stop_token token) {
            if (cancelledFirst) throw CancellationError();
            return work(token);
        });
        if (cancelledFirst) task.cancel();
        task_ = task;
        return task;
    }

    void cancel() AUREN_EXCLUDES(mutex_) {
        std::optional<TaskHandle<Success>> task;
        {
            MutexLock lock(mutex_);
            cancelled_ = true;
            task = task_;
        }
        if (task) task->cancel();
    }

private:
    Mutex mutex_;
    std::optional<TaskHandle<Success>> task_ AUREN_GUARDED_BY(mutex_);
    bool cancelled_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
