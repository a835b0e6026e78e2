#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Concurrency/Executor.hpp"

class QObject;

namespace auren {

// The app's main executor: each job runs from the Qt event loop of the GUI
// thread, in posting order; posting works from any thread. Made on the GUI
// thread once the QApplication exists. Its worker pool (the app's, outliving
// the executor) runs what its tasks send off. Jobs still queued when it is
// destroyed never run.
class AppMainExecutor final : public Executor {
public:
    explicit AppMainExecutor(WorkerPool& workers);
    ~AppMainExecutor() override;
    AppMainExecutor(const AppMainExecutor&) = delete;
    AppMainExecutor& operator=(const AppMainExecutor&) = delete;

    void post(std::function<void()> job) override;
    WorkerPool* workers() const noexcept override { return workers_; }

private:
    WorkerPool* const workers_;
    std::unique_ptr<QObject> context_;
};

}  // namespace auren
