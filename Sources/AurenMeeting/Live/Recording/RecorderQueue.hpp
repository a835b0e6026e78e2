#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Live/Recording/RecordingServices.hpp"

namespace auren {

// The recorder's thread: a serial queue that is also the timer of its own
// run loop. Jobs posted to it run one at a time, in the order they came;
// calls scheduled on it run on the same thread, in deadline order, between
// jobs. So the run loop's once-a-second deadline wakes this one thread,
// where a timer thread would wake and then wake it.
//
// The thread waits on the steady clock in steps of at most a second and
// checks deadlines on the boot clock, so that a system sleep delays a call
// by one step at most. Scheduled calls must be short (resolve a pending
// result, post a job): a call holds up the queue's jobs. A call that throws
// is dropped; a job must not throw (as on any thread, an exception that
// escapes it ends the process).
//
// Destroying the queue runs the jobs already posted, drops the calls not yet
// due without running them (on the destroying thread) and ends the thread;
// calls scheduled afterwards are dropped at once. One of its own jobs or calls
// may destroy it (a coroutine that ends there, holding the last reference):
// the destructor then returns at once, the jobs behind that one still run, in
// order, on the queue's thread, which then drops the calls not yet due and
// ends; its pool (`services.workers`) joins it. Cancelling
// a call is harmless after it ran and after the queue is gone.
class RecorderQueue final : public Executor, public TaskTimer {
public:
    // `threadName` names the thread (at most 15 bytes are kept), which
    // `services.env` starts. `services.workers` runs the work its tasks send
    // off (Executor::workers) and outlives the queue.
    RecorderQueue(std::string threadName, const RecordingServices& services);
    ~RecorderQueue() override;

    RecorderQueue(const RecorderQueue&) = delete;
    RecorderQueue& operator=(const RecorderQueue&) = delete;

    void post(std::function<void()> job) override;
    WorkerPool* workers() const noexcept override { return workers_; }

    BootClock::time_point now() const override;
    std::function<void()> schedule(BootClock::time_point deadline, std::function<void()> fire) override;

    // True on the queue's own thread.
    bool isCurrent() const noexcept { return std::this_thread::get_id() == threadID_; }

private:
    struct State;

    // The thread's loop; it touches nothing of the queue but `state`.
    static void run(State& state);

    WorkerPool* const workers_;
    const std::shared_ptr<State> state_;
    std::thread::id threadID_;
    std::thread thread_;
};

}  // namespace auren
