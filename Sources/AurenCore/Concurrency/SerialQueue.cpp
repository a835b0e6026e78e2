/*
 * Feeds one worker thread from a mutex-guarded deque: async appends and signals, run pops from the
 * front. The destructor sets a flag under the same mutex, signals, and joins once the deque has
 * drained.
 */
#include "AurenCore/Concurrency/SerialQueue.hpp"

#include <pthread.h>

#include <cassert>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// Thread names are at most 15 bytes: the label without the common reverse-
// domain prefix, cut to fit ("ca.tavaro.auren.screen" -> "auren.screen").
std::string threadName(const std::string& label) {
    constexpr std::string_view prefix = "ca.tavaro.";
    std::string name = label.starts_with(prefix) ? label.substr(prefix.size()) : label;
    // pthread_setname_np rejects longer names outright, so "ca.tavaro.auren.screencapture" becomes
    // "auren.screencap".
    if (name.size() > 15) name.resize(15);
    return name;
}

}  // namespace

SerialQueue::SerialQueue(std::string label, WorkerPool* workers) : label_(std::move(label)), workers_(workers) {
    MutexLock lock(mutex_);
    worker_ = std::thread([this] { run(); });
    workerID_ = worker_.get_id();
    const std::string name = threadName(label_);
    pthread_setname_np(worker_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    assert(!isCurrent() && "a queue is never destroyed by one of its own jobs");
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    wake_.notifyOne();
    if (worker_.joinable()) worker_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        MutexLock lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notifyOne();
}

void SerialQueue::run() {
    {
        // Waits until the constructor has recorded the worker's id.
        MutexLock lock(mutex_);
    }
    for (;;) {
        std::function<void()> job;
        {
            MutexLock lock(mutex_);
            while (!stopping_ && jobs_.empty()) wake_.wait(lock);
            // Stopping alone does not end the loop: with two jobs left, both are run first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called with the mutex released, so a job can itself call async; an empty function is
        // skipped because calling it would throw.
        if (job) job();
    }
}

}  // namespace auren
