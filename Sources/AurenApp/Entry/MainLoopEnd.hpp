#pragma once

namespace auren {

class WorkerPool;

// What the app's entry does once its main loop has returned and the app's
// sides are gone.
class MainLoopEnd {
public:
    // The main executor's jobs still queued (the steps of a reading left
    // rendering at quit, say) end here, before and after `workers` stop,
    // rather than in the application's own clean-up, which deletes them
    // under the lock of the queue they are on: one holding the last
    // reference to the executor would then wait on that lock for ever as
    // the executor's context goes.
    static void dropQueuedWork(WorkerPool& workers);
};

}  // namespace auren
