#pragma once

#include <condition_variable>
#include <mutex>

namespace auren::testsupport {

// A gate a worker thread waits at until the test opens it; the test can
// first wait until the worker has reached it.
class TestGate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void awaitWaiter() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
};

}  // namespace auren::testsupport
