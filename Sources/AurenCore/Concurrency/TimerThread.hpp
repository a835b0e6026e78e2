#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/ThreadStart.hpp"

namespace auren {

// The live timer: one thread serves every scheduled call, in deadline order,
// waiting on the boot clock (which counts through system sleep) without
// tolerance. The thread starts with the first scheduled call, so a timer
// that is never used costs none. When it cannot be started (the process is
// at its thread or memory limit), the calls scheduled stay and wait for it:
// every later schedule tries to start it again, and they run, late, once it
// runs.
//
// Calls run on the timer's thread one at a time, with no lock held: they must
// be short (resolve a pending result, post a job) and must not block. A call
// that throws is dropped. Cancelling removes the call; cancelling after it
// ran changes nothing.
//
// `stop` (and the destructor) ends the thread and joins it; calls not yet due
// are dropped without running, on the stopping thread, and calls scheduled
// afterwards are dropped at once. A timer is never stopped or destroyed by one
// of its own calls.
class TimerThread final : public TaskTimer {
public:
    // `name` names the thread (at most 15 bytes); `start` starts it.
    explicit TimerThread(std::string name = "auren-timer", StartThread start = {});
    ~TimerThread() override;

    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    BootClock::time_point now() const override;
    std::function<void()> schedule(BootClock::time_point deadline, std::function<void()> fire) override;

    void stop() AUREN_EXCLUDES(joinMutex_);

    // Calls scheduled and neither run nor cancelled.
    std::size_t pendingCount() const;

private:
    struct State;

    // Starts the thread, under the state's lock once its descriptors are
    // open; false when no thread can be had.
    bool startThread() AUREN_EXCLUDES(joinMutex_);
    void run();

    const std::string name_;
    const StartThread start_;
    const std::shared_ptr<State> state_;
    Mutex joinMutex_;
    std::thread thread_ AUREN_GUARDED_BY(joinMutex_);
};

}  // namespace auren
