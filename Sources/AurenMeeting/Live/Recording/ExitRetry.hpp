#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"

namespace auren {

class ProcessingLease;
class SessionArchive;
class StatusWriter;

// The background retry of an exit record that could not be written: it tries
// again after `first`, doubling the wait up to `limit`, until a try succeeds
// or the session folder is gone; it keeps the session's locks until then, and
// only then does it release the writer lock and the processing leases handed
// to it and answer its waiters. Each try is the status writer's whole finish:
// the room it keeps for the record given back, then its own attempts.
// Shared between the recorder, its pool job and any waiter; one lock guards
// its state and is never held across a wait, a log line or a release.
class ExitRetry : public std::enable_shared_from_this<ExitRetry> {
public:
    ExitRetry(std::filesystem::path session, std::string sessionID, RecorderExit exit);
    ExitRetry(const ExitRetry&) = delete;
    ExitRetry& operator=(const ExitRetry&) = delete;

    // Starts the retry as a job of `workers` (whose shutdown ends it);
    // returns at once.
    void start(WorkerPool& workers, std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer,
               BootClock::duration first, BootClock::duration limit);
    // The newer record to write from the next try on.
    void replaceExit(const RecorderExit& exit);
    // Keeps the lease until the retry ends; releases it at once when it has.
    void hold(std::shared_ptr<ProcessingLease> lease);
    // Keeps the archive's writer lock until the retry ends; releases it at
    // once when it has.
    void holdWriterLock(std::shared_ptr<SessionArchive> archive);

    bool isDone() const;
    // Blocks until the retry has ended; whether it wrote the record.
    bool finished() const;
    // The same for a task.
    Task<bool> finishedAsync();

    const std::filesystem::path& session() const noexcept { return session_; }

private:
    void run(std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer, BootClock::duration first,
             BootClock::duration limit, std::stop_token token);
    void releaseHeld();

    const std::filesystem::path session_;
    const std::string sessionID_;

    mutable Mutex mutex_;
    mutable ConditionVariable doneSignal_;
    bool done_ AUREN_GUARDED_BY(mutex_) = false;
    RecorderExit exit_ AUREN_GUARDED_BY(mutex_);
    std::shared_ptr<SessionArchive> archive_ AUREN_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<ProcessingLease>> leases_ AUREN_GUARDED_BY(mutex_);
    bool written_ AUREN_GUARDED_BY(mutex_) = false;
    std::vector<Resolver<bool>> waiters_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
