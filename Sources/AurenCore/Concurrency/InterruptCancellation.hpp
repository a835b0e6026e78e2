#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "AurenCore/Concurrency/InterruptLatch.hpp"
#include "AurenCore/Concurrency/SignalWatcher.hpp"

namespace auren {

// Turns the first SIGINT, SIGTERM or SIGHUP (a closed terminal) into a notice
// and a cooperative cancellation of the running work; a second signal ends
// the process at once by the signal's default action (exit status 128 +
// signal).
//
// While armed, the signals reach the shared SignalWatcher; the first one
// fires the latch, which gives the notice, hands the signals back to their
// default action, and runs the cancellation. `restore()`, or the destructor,
// ends the behaviour and leaves the signals at their default action.
//
// One instance is armed at a time: the signal handlers are per process.
class InterruptCancellation {
public:
    InterruptCancellation(std::function<void()> notice, std::function<void()> cancel);
    ~InterruptCancellation();

    InterruptCancellation(const InterruptCancellation&) = delete;
    InterruptCancellation& operator=(const InterruptCancellation&) = delete;

    const InterruptLatch& latch() const noexcept { return *latch_; }

    // The signal that fired, or nothing; kept after restore().
    std::optional<int> signal() const { return latch_->signal(); }

    // Stops watching and sets the signals to their default action. May be
    // called more than once, from any thread, including from the cancellation.
    void restore();

private:
    std::function<void()> notice_;
    std::shared_ptr<InterruptLatch> latch_;
    SignalWatcher watcher_;
};

}  // namespace auren
