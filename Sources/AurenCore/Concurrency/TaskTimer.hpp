#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/KeyedCalls.hpp"

namespace auren {

// The time source of the coroutine kit's sleeps and time limits: the boot
// clock in the program, a clock that a test moves by hand in tests.
class TaskTimer {
public:
    virtual ~TaskTimer() = default;

    virtual BootClock::time_point now() const = 0;

    // Calls `fire` once, from any thread, when `deadline` has come (at once
    // when it has passed), unless the returned cancellation ran first.
    // Cancelling is harmless after firing and may be repeated.
    virtual std::function<void()> schedule(BootClock::time_point deadline, std::function<void()> fire) = 0;

    // A new boot-clock timer with one thread for all its calls (a
    // TimerThread), stopped and joined when its last holder lets it go. A
    // worker pool has one (WorkerPool::timer): prefer that one.
    static std::shared_ptr<TaskTimer> live();
};

// A timer for tests: time stands still until the test moves it, and the
// calls that fall due then run on the test's thread, in deadline order.
class ManualTimer final : public TaskTimer {
public:
    explicit ManualTimer(BootClock::time_point start = BootClock::time_point{})
        : state_(std::make_shared<State>(start)) {}

    BootClock::time_point now() const override;
    std::function<void()> schedule(BootClock::time_point deadline, std::function<void()> fire) override;

    // Moves the clock forward by `step` and runs the calls that fall due.
    void advance(BootClock::duration step);

    // Calls scheduled and neither fired nor cancelled.
    std::size_t pendingCount() const;

private:
    struct State {
        explicit State(BootClock::time_point start) : now(start) {}

        Mutex mutex;
        BootClock::time_point now AUREN_GUARDED_BY(mutex);
        KeyedCalls calls AUREN_GUARDED_BY(mutex);
    };

    const std::shared_ptr<State> state_;
};

}  // namespace auren
