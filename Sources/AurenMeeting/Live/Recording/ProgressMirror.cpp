/*
 * Passes progress values through a queue to one pool task, which merges them into the recorder's
 * status until the queue is finished and empty.
 */
#include "AurenMeeting/Live/Recording/ProgressMirror.hpp"

#include <limits>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"

namespace auren {

// The task captures the queue and the status writer, not the mirror, so it does not depend on the
// mirror's lifetime. `queue_` must stay declared before `task_`, whose initializer reads it.
ProgressMirror::ProgressMirror(std::shared_ptr<StatusWriter> status, WorkerPool& workers)
    : queue_(std::make_shared<WorkQueue<PostProcessingProgress>>(std::numeric_limits<double>::infinity(),
                                                                 [](const PostProcessingProgress&) { return 0.0; })),
      task_(startTask(workers, [queue = queue_, status = std::move(status)](std::stop_token) {
          while (auto value = queue->next()) {
              // Only the newest of the values already waiting is written.
              for (auto snapshot = queue->snapshot(); snapshot.head < snapshot.stored; snapshot = queue->snapshot()) {
                  // With 10, 20 and 30 % queued, the 10 is replaced by 20, then by 30, and one
                  // write follows.
                  if (auto newer = queue->next()) value = std::move(newer);
              }
              const PostProcessingProgress progress = *value;
              try {
                  status->update([&](RecorderStatus& record) {
                      record.phase = RecorderPhase::postprocessing;
                      record.progress = progress;
                  });
              } catch (...) {
                  // The next value tries again.
              }
          }
      })) {}

ProgressMirror::~ProgressMirror() { queue_->finish(); }

bool ProgressMirror::push(const PostProcessingProgress& progress) { return queue_->push(progress); }

void ProgressMirror::finish() {
    // Finishing comes first: the task's loop ends only when the queue gives no more values, so
    // waiting earlier would not return.
    queue_->finish();
    task_.wait();
}

}  // namespace auren
