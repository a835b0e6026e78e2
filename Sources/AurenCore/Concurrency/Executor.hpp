#pragma once

#include <functional>

namespace auren {

// Where main-thread work runs: the tool's run loop, the app's event loop, a
// serial queue, or a manual pump in tests. Jobs posted to one executor run one
// at a time, in the order they were posted.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues `job` and returns at once; may be called from any thread.
    virtual void post(std::function<void()> job) = 0;
};

}  // namespace auren
