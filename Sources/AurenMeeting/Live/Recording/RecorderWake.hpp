#pragma once

#include <memory>
#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// What wakes the recorder's run loop between its deadlines: the capture
// side, the control folder, the stop source, power events and the chunk
// writer each send a signal when they have something for it. Signals sent
// while the loop is busy merge into one that ends its next wait at once; a
// signal may be stale (the loop looks at every source on each pass).
//
// send() may be called from any thread; one task at a time waits.
class RecorderWake {
public:
    void send();

    // Returns at the first of: a signal (one sent before the call included),
    // `deadline` on `timer`, or the cancellation of the awaiting task.
    Task<void> waitUntil(std::shared_ptr<TaskTimer> timer, BootClock::time_point deadline);

private:
    // Takes a pending signal, or makes `resolver` the waiter; true when a
    // signal was pending.
    bool takeOrPark(const Resolver<void>& resolver);
    void unpark();

    Mutex mutex_;
    bool pending_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<Resolver<void>> waiter_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
