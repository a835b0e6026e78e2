/*
 * Runs one loop on a pool worker that sleeps on a timer, looks for the session folder and tries to
 * write the exit record. Success, a missing folder, a stopped pool and a refused job all end in
 * `releaseHeld`, which sets `done_`, empties what was held and answers those waiting. Meanwhile
 * other threads hand in locks, replace the record or wait, through members guarded by `mutex_`.
 * `done_` decides whether a lock handed in is kept or released at once.
 */
#include "AurenMeeting/Live/Recording/ExitRetry.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Recording/ControlFolderCleanup.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// Blocks the calling thread until `timer` reaches `deadline`; false when
// `token` was stopped first (or the timer dropped the call).
bool sleepOn(const std::shared_ptr<TaskTimer>& timer, BootClock::time_point deadline, std::stop_token token) {
    // `changed` is waited on with the MutexLock itself: the wait with a stop
    // token has no ConditionVariable form.
    struct Wake {
        Mutex mutex;
        std::condition_variable_any changed;
        bool reached AUREN_GUARDED_BY(mutex) = false;
        bool dropped AUREN_GUARDED_BY(mutex) = false;
    };
    // Shared with the timer's callback, which may still exist after this function has returned on
    // a stop.
    auto wake = std::make_shared<Wake>();
    // Tells the sleeper when the timer lets the call go without running it.
    struct DropNotice {
        explicit DropNotice(std::shared_ptr<Wake> w) : wake(std::move(w)) {}
        DropNotice(const DropNotice&) = delete;
        DropNotice& operator=(const DropNotice&) = delete;
        std::shared_ptr<Wake> wake;
        ~DropNotice() {
            {
                MutexLock lock(wake->mutex);
                wake->dropped = true;
            }
            wake->changed.notify_all();
        }
    };
    // The notice goes when the last copy of the callback goes. After a normal run it sets
    // `dropped` as well, which leaves the result alone, as that is read from `reached`.
    const auto cancel = timer->schedule(deadline, [wake, notice = std::make_shared<DropNotice>(wake)] {
        {
            MutexLock lock(wake->mutex);
            wake->reached = true;
        }
        wake->changed.notify_all();
    });
    MutexLock lock(wake->mutex);
    // The condition is read by the wait, with the lock held.
    wake->changed.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return wake->reached || wake->dropped; });
    const bool reached = wake->reached;
    // Cancelling may destroy the callback and with it the notice, whose destructor takes this
    // mutex, so the lock is let go first.
    lock.unlock();
    if (!reached) cancel();
    return reached;
}

}  // namespace

ExitRetry::ExitRetry(std::filesystem::path session, std::string sessionID, RecorderExit exit)
    : session_(std::move(session)), sessionID_(std::move(sessionID)), exit_(std::move(exit)) {}

void ExitRetry::start(WorkerPool& workers, std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer,
                      BootClock::duration first, BootClock::duration limit) {
    // Nothing but the pool's shutdown cancels the retry: it holds itself
    // until it ends.
    const bool queued = workers.submit(
        [self = shared_from_this(), status = std::move(status), timer = std::move(timer), first,
         limit](std::stop_token token) { self->run(status, timer, first, limit, token); });
    // A refused job never reaches `run`, so without this the locks would stay held and the waiters
    // unanswered.
    if (!queued) releaseHeld();
}

void ExitRetry::run(std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer,
                    BootClock::duration first, BootClock::duration limit, std::stop_token token) {
    const Log& log = StatusWriter::log();
    BootClock::duration delay = first;
    for (;;) {
        if (!sleepOn(timer, timer->now() + delay, token)) {
            // The process is shutting down: the waiters hear that nothing
            // was written, and what the retry held goes with the process.
            releaseHeld();
            return;
        }
        struct stat info {};
        // lstat looks at the path itself: a symbolic link there counts as present even when its
        // target is gone.
        if (::lstat(session_.c_str(), &info) != 0) {
            log.notice("Session %{public}s: its folder is gone; releasing its locks", {sessionID_});
            releaseHeld();
            return;
        }
        RecorderExit exit;
        {
            // Copied so that the write runs without the lock, and read anew on each try to pick up
            // a replaced record.
            MutexLock lock(mutex_);
            exit = exit_;
        }
        try {
            status->finish(exit);
            log.notice("Session %{public}s: wrote the exited status on a later try", {sessionID_});
            cleanControlFolder(session_, status->env());
            {
                // Set before `releaseHeld`, which passes the value on to the waiters.
                MutexLock lock(mutex_);
                written_ = true;
            }
            releaseHeld();
            return;
        } catch (...) {
            // With a first delay of 5 s and a limit of 30 s the waits are 5, 10, 20, 30, 30 s. A
            // first delay above the limit is still waited in full once.
            delay = std::min(delay * 2, limit);
        }
    }
}

void ExitRetry::releaseHeld() {
    std::shared_ptr<SessionArchive> archive;
    std::vector<std::shared_ptr<ProcessingLease>> leases;
    std::vector<Resolver<bool>> waiters;
    bool written = false;
    {
        // `done_` changes under the same lock that empties the lists, so a lease arriving at the
        // same moment is either taken here or released by `hold` itself.
        MutexLock lock(mutex_);
        done_ = true;
        archive = std::exchange(archive_, nullptr);
        leases = std::exchange(leases_, {});
        waiters = std::exchange(waiters_, {});
        written = written_;
    }
    doneSignal_.notifyAll();
    if (archive) archive->releaseLock();
    for (const auto& lease : leases) lease->release();
    for (const auto& waiter : waiters) waiter.resolve(written);
}

void ExitRetry::replaceExit(const RecorderExit& exit) {
    MutexLock lock(mutex_);
    exit_ = exit;
}

void ExitRetry::hold(std::shared_ptr<ProcessingLease> lease) {
    {
        MutexLock lock(mutex_);
        if (!done_) {
            leases_.push_back(std::move(lease));
            return;
        }
    }
    // The lease is still owned here, since it is moved only on the path that returns.
    lease->release();
}

void ExitRetry::holdWriterLock(std::shared_ptr<SessionArchive> archive) {
    {
        MutexLock lock(mutex_);
        if (!done_) {
            archive_ = std::move(archive);
            return;
        }
    }
    archive->releaseLock();
}

bool ExitRetry::isDone() const {
    MutexLock lock(mutex_);
    return done_;
}

bool ExitRetry::finished() const {
    MutexLock lock(mutex_);
    while (!done_) doneSignal_.wait(lock);
    return written_;
}

Task<bool> ExitRetry::finishedAsync() {
    auto made = makePending<bool>();
    {
        // Checking `done_` and queueing the resolver under one lock keeps `releaseHeld` from
        // coming in between, which would leave this task waiting for good. The lock's scope closes
        // before the co_await.
        MutexLock lock(mutex_);
        if (done_) co_return written_;
        waiters_.push_back(std::move(made.first));
    }
    co_return co_await std::move(made.second);
}

}  // namespace auren
