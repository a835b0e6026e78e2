#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/ThreadStart.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

class TimerThread;

// The threads that work sent off a coroutine or a blocking caller runs on,
// and the one timer thread that serves their sleeps and time limits. Its
// owner (the tool's command, a test fixture) creates it, hands it out by
// reference, and destroys it last: the destructor stops and joins every
// thread.
//
// Growth: a job that finds no idle thread starts a new one, up to
// `maxThreads`; threads stay for reuse once idle, so the count reaches a
// plateau (the most jobs ever running at once) and never grows past it.
// Jobs that block waiting for jobs submitted after them (a bounded wait whose
// operation is queued behind it) therefore never starve while the cap is not
// reached; the cap is generous, a guard against a runaway, not a budget.
// At the cap, jobs wait in submission order for the next free thread. A
// thread that cannot be started (the process is at its thread or memory
// limit) counts as the cap for that job: it waits for the threads the pool
// has, and a later job tries to start one again; a pool that has no thread
// at all refuses the job, as after the shutdown.
//
// Shutdown (`shutdown` or the destructor): jobs not yet started are dropped
// without running (destroyed on the shutting-down thread, so a pending
// result, a task's handle or a bounded wait they held ends its waiter with
// CancellationError or as cancelled, see OnDrop); running jobs see
// their token stopped and are joined; jobs submitted afterwards are dropped
// at once. Then the timer stops (see TimerThread). A job that never looks at
// its token can hold shutdown up: every job must end when asked. A pool is
// never shut down or destroyed by one of its own jobs.
class WorkerPool {
public:
    static constexpr std::size_t defaultMaxThreads = 64;

    // `name` names the worker threads (at most 15 bytes); `start` starts
    // each of its threads, its timer's too.
    explicit WorkerPool(std::size_t maxThreads = defaultMaxThreads, std::string name = "auren-worker",
                        StartThread start = {});
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job(token)` on a worker thread; the token is stopped when
    // `linked` is or when the pool shuts down. False, with the job dropped,
    // once the pool is shutting down, or when it has no thread and none can
    // be started. Never throws for a thread that cannot be started. Callable
    // from any thread.
    template <class F>
    bool submit(F job, std::stop_token linked = {}) {
        return enqueue(std::make_unique<Job<F>>(std::move(job)), std::move(linked));
    }

    // The pool's timer: one thread on the boot clock for every sleep and time
    // limit of the work it runs. Stopped by the pool's shutdown, after the
    // workers were joined.
    std::shared_ptr<TaskTimer> timer() const;

    void shutdown() AUREN_EXCLUDES(mutex_, shutdownMutex_);

    // Takes over a thread that is ending but cannot be joined where it is:
    // the thread that calls this, say, when it let go of the object that
    // owned it. A worker joins it; when the pool runs no more work, its
    // shutdown (at the latest the destructor's) does.
    void adopt(std::thread thread);

    // Threads started so far (idle or busy); they live until shutdown.
    std::size_t threadCount() const AUREN_EXCLUDES(mutex_);
    std::size_t maxThreads() const noexcept { return maxThreads_; }

    // The pool for a blocking caller that was not handed one: the pool whose
    // worker runs the calling thread; else the process's pool (see
    // ProcessScope), which the tool's main creates; else, in a program that
    // made none (a test program), one kept for the rest of the process and
    // never joined: its idle threads end with the process.
    static WorkerPool& current();

    // Makes `pool` the process's pool while the scope lasts; the pool
    // outlives the scope. One at a time, made by main.
    class ProcessScope {
    public:
        explicit ProcessScope(WorkerPool& pool);
        ~ProcessScope();
        ProcessScope(const ProcessScope&) = delete;
        ProcessScope& operator=(const ProcessScope&) = delete;

    private:
        WorkerPool* const previous_;
    };

private:
    struct AnyJob {
        virtual ~AnyJob() = default;
        virtual void run(std::stop_token token) = 0;
    };
    template <class F>
    struct Job final : AnyJob {
        explicit Job(F f) : work(std::move(f)) {}
        void run(std::stop_token token) override { work(std::move(token)); }
        F work;
    };
    struct Queued {
        std::unique_ptr<AnyJob> job;
        std::stop_token linked;
    };

    bool enqueue(std::unique_ptr<AnyJob> job, std::stop_token linked) AUREN_EXCLUDES(mutex_);
    // Starts one more worker, under the lock; false when no thread can be
    // had.
    bool startWorker() AUREN_REQUIRES(mutex_);
    void work() AUREN_EXCLUDES(mutex_);
    // Keeps an adopted thread for the shutdown to join.
    void keep(std::thread thread) AUREN_EXCLUDES(mutex_);

    const std::size_t maxThreads_;
    const std::string name_;
    const StartThread start_;
    const std::shared_ptr<TimerThread> timer_;

    mutable Mutex mutex_;
    ConditionVariable available_;
    std::deque<Queued> queue_ AUREN_GUARDED_BY(mutex_);
    std::vector<std::thread> threads_ AUREN_GUARDED_BY(mutex_);
    std::vector<std::thread> adopted_ AUREN_GUARDED_BY(mutex_);  // adopted threads no worker will join
    std::size_t idle_ AUREN_GUARDED_BY(mutex_) = 0;
    bool stopping_ AUREN_GUARDED_BY(mutex_) = false;
    std::stop_source stop_;
    Mutex shutdownMutex_;  // one shutdown at a time
};

}  // namespace auren
