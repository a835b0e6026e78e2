#include "AurenCore/Concurrency/WorkerPool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <optional>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/TimerThread.hpp"

namespace auren {

namespace {

thread_local WorkerPool* currentPool = nullptr;
std::atomic<WorkerPool*> processPool{nullptr};

// An adopted thread, joined when the job that holds it ends: by the worker
// that ran it, or by the thread that dropped it unrun (the shutdown). Dropped
// on that very thread (the pool refused the job), it is kept for the
// shutdown instead.
class AdoptedThread {
public:
    AdoptedThread(std::thread thread, std::function<void(std::thread)> keep)
        : thread_(std::move(thread)), keep_(std::move(keep)) {}
    AdoptedThread(AdoptedThread&&) = default;
    AdoptedThread& operator=(AdoptedThread&&) = delete;
    ~AdoptedThread() {
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            keep_(std::move(thread_));
        } else {
            thread_.join();
        }
    }

private:
    std::thread thread_;
    std::function<void(std::thread)> keep_;
};

}  // namespace

WorkerPool::WorkerPool(std::size_t maxThreads, std::string name, StartThread start)
    : maxThreads_(std::max<std::size_t>(maxThreads, 1)),
      name_(std::move(name)),
      start_(std::move(start)),
      timer_(std::make_shared<TimerThread>("auren-timer", start_)) {}

WorkerPool::~WorkerPool() { shutdown(); }

std::shared_ptr<TaskTimer> WorkerPool::timer() const { return timer_; }

WorkerPool& WorkerPool::current() {
    if (currentPool) return *currentPool;
    if (WorkerPool* const pool = processPool.load()) return *pool;
    // Never destroyed: joining at exit would wait, after the libraries its
    // jobs used were torn down, for work nobody waits for any more.
    static WorkerPool& lastResort = *new WorkerPool;
    return lastResort;
}

WorkerPool::ProcessScope::ProcessScope(WorkerPool& pool) : previous_(processPool.exchange(&pool)) {}

WorkerPool::ProcessScope::~ProcessScope() { processPool.store(previous_); }

bool WorkerPool::enqueue(std::unique_ptr<AnyJob> job, std::stop_token linked) {
    std::unique_ptr<AnyJob> refused;  // destroyed after the lock is let go
    {
        MutexLock lock(mutex_);
        if (stopping_) {
            refused = std::move(job);
        } else {
            queue_.push_back(Queued{std::move(job), std::move(linked)});
            if (queue_.size() > idle_ && threads_.size() < maxThreads_ && !startWorker() && threads_.empty()) {
                // No thread would ever take it: refused, as after the shutdown.
                refused = std::move(queue_.back().job);
                queue_.pop_back();
            }
        }
    }
    if (refused) return false;
    available_.notifyOne();
    return true;
}

bool WorkerPool::startWorker() {
    // Room first, so that a thread once started always has its owner.
    threads_.reserve(threads_.size() + 1);
    std::optional<std::thread> thread = startedThread(start_, [this] { work(); });
    if (!thread) return false;
    threads_.push_back(std::move(*thread));
    pthread_setname_np(threads_.back().native_handle(), name_.substr(0, 15).c_str());
    return true;
}

void WorkerPool::work() {
    currentPool = this;
    const std::stop_token poolStop = stop_.get_token();
    MutexLock lock(mutex_);
    for (;;) {
        ++idle_;
        while (!stopping_ && queue_.empty()) available_.wait(lock);
        --idle_;
        if (stopping_) return;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        {
            // The job's token: stopped by its caller's or by the pool's.
            std::stop_source jobStop;
            auto stopJob = [&jobStop] { jobStop.request_stop(); };
            std::stop_callback onPoolStop(poolStop, stopJob);
            std::optional<std::stop_callback<decltype(stopJob)>> onLinkedStop;
            if (next.linked.stop_possible()) onLinkedStop.emplace(next.linked, stopJob);
            try {
                next.job->run(jobStop.get_token());
            } catch (...) {
                // A job reports through what it captured; nothing reaches here.
            }
            next.job.reset();
        }
        lock.lock();
    }
}

void WorkerPool::adopt(std::thread thread) {
    submit([held = AdoptedThread(std::move(thread), [this](std::thread kept) { keep(std::move(kept)); })](
               std::stop_token) {});
}

void WorkerPool::keep(std::thread thread) {
    MutexLock lock(mutex_);
    adopted_.push_back(std::move(thread));
}

void WorkerPool::shutdown() {
    assert(currentPool != this && "a pool is never shut down by one of its own jobs");
    MutexLock once(shutdownMutex_);
    std::deque<Queued> dropped;
    std::vector<std::thread> threads;
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    stop_.request_stop();
    available_.notifyAll();
    dropped.clear();
    for (auto& thread : threads) thread.join();
    std::vector<std::thread> adopted;
    {
        MutexLock lock(mutex_);
        adopted.swap(adopted_);
    }
    for (auto& thread : adopted) thread.join();
    timer_->stop();
}

std::size_t WorkerPool::threadCount() const {
    MutexLock lock(mutex_);
    return threads_.size();
}

}  // namespace auren
