#pragma once

#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class ExitRetry;

// Lets whoever started a recording learn when a delayed exit record has been
// written: empty unless the recorder's exit sequence had to start a retry.
class ExitStatusWait {
public:
    ExitStatusWait() = default;
    ExitStatusWait(const ExitStatusWait&) = delete;
    ExitStatusWait& operator=(const ExitStatusWait&) = delete;

    void store(std::shared_ptr<ExitRetry> retry);
    // True once a retry was stored, even after it has ended.
    bool retrying() const;
    // True at once without a retry; otherwise whether the retry wrote the
    // record in the end (false when the session folder was gone). Blocks.
    bool finished() const;
    // The same for a task: waits without blocking its executor.
    Task<bool> finishedAsync() const;

private:
    mutable Mutex mutex_;
    std::shared_ptr<ExitRetry> retry_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
