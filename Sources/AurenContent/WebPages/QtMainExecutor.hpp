#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Concurrency/Executor.hpp"

class QObject;

namespace auren {

// The executor of Qt's GUI thread: each job runs from that thread's event
// loop, in posting order. Made on the GUI thread (a QGuiApplication must
// exist); posting works from any thread. Jobs still queued when it is
// destroyed on the GUI thread never run; destroyed on another thread, it
// leaves its queue to the GUI thread, which runs what is queued and then lets
// it go.
class QtMainExecutor final : public Executor {
public:
    // `workers` (outliving the executor) runs what its tasks send off; none:
    // they use the process's pool.
    explicit QtMainExecutor(WorkerPool* workers = nullptr);
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> job) override;
    WorkerPool* workers() const noexcept override { return workers_; }

private:
    WorkerPool* const workers_;
    // Lives on the GUI thread; the queued jobs are its calls.
    std::unique_ptr<QObject> context_;
};

}  // namespace auren
