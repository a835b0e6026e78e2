#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/ThreadStart.hpp"

namespace auren {

// A small pool that runs the iterations of one loop concurrently: the
// calling thread and threadCount − 1 threads the pool owns, started with it
// and joined when it is destroyed. Each iteration runs exactly once; which
// thread runs it is not fixed, so iterations must not depend on it.
class EchoBlockPool {
public:
    // At least one thread (the caller) is used. When a thread cannot be
    // started (the process is at its thread or memory limit), the pool keeps
    // those it has: the caller runs the iterations no thread takes.
    explicit EchoBlockPool(std::size_t threadCount, const StartThread& start = {});
    ~EchoBlockPool();

    EchoBlockPool(const EchoBlockPool&) = delete;
    EchoBlockPool& operator=(const EchoBlockPool&) = delete;

    std::size_t threadCount() const { return workers_.size() + 1; }

    // Runs body(0) … body(count − 1) and returns when all have finished; the
    // first exception an iteration threw is thrown again here, after all
    // others ended. One loop at a time, from the pool's owner.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    void work();
    // Takes and runs iterations of the current loop until none is left; the
    // lock is let go while each runs. The analysis cannot follow a lock let
    // go and taken again through a reference: the callers' holding of mutex_
    // is checked, the body is not.
    void runIterations(MutexLock& lock) AUREN_REQUIRES(mutex_) AUREN_NO_THREAD_SAFETY_ANALYSIS;

    Mutex mutex_;
    ConditionVariable started_;
    ConditionVariable finished_;
    std::uint64_t generation_ AUREN_GUARDED_BY(mutex_) = 0;
    bool stopping_ AUREN_GUARDED_BY(mutex_) = false;
    const std::function<void(std::size_t)>* body_ AUREN_GUARDED_BY(mutex_) = nullptr;
    std::size_t count_ AUREN_GUARDED_BY(mutex_) = 0;
    std::size_t next_ AUREN_GUARDED_BY(mutex_) = 0;
    std::size_t done_ AUREN_GUARDED_BY(mutex_) = 0;
    std::exception_ptr failure_ AUREN_GUARDED_BY(mutex_);
    std::vector<std::thread> workers_;
};

}  // namespace auren
