/*
 * Keeps trying on a detached thread to write a session's exit record, with growing pauses, while
 * it holds the writer lock and the processing leases handed to it. The loop ends when the write
 * succeeds or the session folder can no longer be examined. Both ends go through one release step
 * that marks the object done, lets go of what it holds and answers blocked and suspended waiters.
 * One mutex guards the exit, the held objects, the waiters and the two result flags, and it is not
 * held during file work or lock release.
 */
#include "AurenMeeting/Recording/ExitRetry.hpp"

#include <sys/stat.h>

#include <future>
#include <thread>
#include <utility>

#include "AurenMeeting/Recording/ControlFolderCleanup.hpp"
#include "AurenMeeting/Recording/StatusWriter.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// Blocks the calling thread until `timer` reaches `deadline`.
void sleepOn(const std::shared_ptr<TaskTimer>& timer, BootClock::time_point deadline) {
    // Shared with the callback, because set_value may still be running on the timer's side when
    // the wait returns and this frame goes away.
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    timer->schedule(deadline, [reached] { reached->set_value(); });
    future.wait();
}

}  // namespace

ExitRetry::ExitRetry(std::filesystem::path session, std::string sessionID, RecorderExit exit)
    : session_(std::move(session)), sessionID_(std::move(sessionID)), exit_(std::move(exit)) {}

void ExitRetry::start(std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer,
                      BootClock::duration first, BootClock::duration limit) {
    // Nothing cancels the retry: it holds itself until it ends.
    std::thread([self = shared_from_this(), status = std::move(status), timer = std::move(timer), first, limit] {
        self->run(status, timer, first, limit);
    }).detach();
}

void ExitRetry::run(std::shared_ptr<StatusWriter> status, std::shared_ptr<TaskTimer> timer,
                    BootClock::duration first, BootClock::duration limit) {
    const Log& log = StatusWriter::log();
    BootClock::duration delay = first;
    for (;;) {
        sleepOn(timer, timer->now() + delay);
        struct stat info {};
        // Any lstat failure ends the retry; written_ is still false then, so the waiters receive
        // false.
        if (::lstat(session_.c_str(), &info) != 0) {
            log.notice("Session %{public}s: its folder is gone; releasing its locks", {sessionID_});
            releaseHeld();
            return;
        }
        RecorderExit exit;
        {
            // Copied afresh for each try, so that an exit given to replaceExit during the pause is
            // the one written.
            std::lock_guard lock(mutex_);
            exit = exit_;
        }
        try {
            status->finish(exit);
            log.notice("Session %{public}s: wrote the exited status on a later try", {sessionID_});
            cleanControlFolder(session_);
            {
                std::lock_guard lock(mutex_);
                written_ = true;
            }
            releaseHeld();
            return;
        } catch (...) {
            // The pause doubles up to the limit: 1 s first with a limit of 5 s gives 1, 2, 4, 5, 5
            // s.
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
        // Setting done_ and emptying the lists under one lock leaves no gap: a later hold sees
        // done_ and releases its own object.
        std::lock_guard lock(mutex_);
        done_ = true;
        archive = std::exchange(archive_, nullptr);
        leases = std::exchange(leases_, {});
        waiters = std::exchange(waiters_, {});
        written = written_;
    }
    doneSignal_.notify_all();
    if (archive) archive->releaseLock();
    for (const auto& lease : leases) lease->release();
    for (const auto& waiter : waiters) waiter.resolve(written);
}

void ExitRetry::replaceExit(const RecorderExit& exit) {
    std::lock_guard lock(mutex_);
    exit_ = exit;
}

void ExitRetry::hold(std::shared_ptr<ProcessingLease> lease) {
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            leases_.push_back(std::move(lease));
            return;
        }
    }
    lease->release();
}

void ExitRetry::holdWriterLock(std::shared_ptr<SessionArchive> archive) {
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            archive_ = std::move(archive);
            return;
        }
    }
    archive->releaseLock();
}

bool ExitRetry::isDone() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool ExitRetry::finished() const {
    std::unique_lock lock(mutex_);
    doneSignal_.wait(lock, [&] { return done_; });
    return written_;
}

Task<bool> ExitRetry::finishedAsync() {
    auto made = makePending<bool>();
    {
        // Testing done_ and queueing the waiter under one lock keeps releaseHeld from running in
        // between, which would leave this waiter unanswered.
        std::lock_guard lock(mutex_);
        if (done_) co_return written_;
        waiters_.push_back(std::move(made.first));
    }
    co_return co_await std::move(made.second);
}

}  // namespace auren
