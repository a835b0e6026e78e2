#include "AurenCore/Concurrency/SerialQueue.hpp"

#include <pthread.h>

#include <cassert>

namespace auren {

namespace {

// Thread names are at most 15 bytes: the label without the common reverse-
// domain prefix, cut to fit ("ca.tavaro.auren.screen" -> "auren.screen").
std::string threadName(const std::string& label) {
    constexpr std::string_view prefix = "ca.tavaro.";
    std::string name = label.starts_with(prefix) ? label.substr(prefix.size()) : label;
    if (name.size() > 15) name.resize(15);
    return name;
}

}  // namespace

SerialQueue::SerialQueue(std::string label, WorkerPool* workers) : label_(std::move(label)), workers_(workers) {
    std::unique_lock lock(mutex_);
    worker_ = std::thread([this] { run(); });
    workerID_ = worker_.get_id();
    const std::string name = threadName(label_);
    pthread_setname_np(worker_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    assert(!isCurrent() && "a queue is never destroyed by one of its own jobs");
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    {
        // Waits until the constructor has recorded the worker's id.
        std::lock_guard lock(mutex_);
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job) job();
    }
}

}  // namespace auren
