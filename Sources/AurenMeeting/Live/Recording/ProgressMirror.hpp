#pragma once

#include <memory>

#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Live/Concurrency/WorkQueue.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"

namespace auren {

// Mirrors post-processing progress into status.json: a thread takes the
// queued values and writes only the newest of those waiting, one write at a
// time, on a worker of the pool it is given. Pushes never wait; once finished
// the queue refuses them.
class ProgressMirror {
public:
    ProgressMirror(std::shared_ptr<StatusWriter> status, WorkerPool& workers);
    ~ProgressMirror();
    ProgressMirror(const ProgressMirror&) = delete;
    ProgressMirror& operator=(const ProgressMirror&) = delete;

    // False once finished.
    bool push(const PostProcessingProgress& progress);
    // Finishes the queue and waits until what was queued is written. Blocking.
    void finish();

private:
    const std::shared_ptr<WorkQueue<PostProcessingProgress>> queue_;
    TaskHandle<void> task_;
};

}  // namespace auren
