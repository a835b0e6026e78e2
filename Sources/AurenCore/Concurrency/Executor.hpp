#pragma once

#include <functional>

namespace auren {

class WorkerPool;

// Where main-thread work runs: the tool's run loop, the app's event loop, a
// serial queue, or a manual pump in tests. Jobs posted to one executor run one
// at a time, in the order they were posted.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues `job` and returns at once; may be called from any thread.
    virtual void post(std::function<void()> job) = 0;

    // The pool that work sent off this executor's tasks runs on (offload,
    // startTask) and whose timer bounds it; null when its owner gave none.
    // The pool outlives the executor.
    virtual WorkerPool* workers() const noexcept { return nullptr; }
};

}  // namespace auren
