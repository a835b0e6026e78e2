#pragma once

#include <cstdint>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobHandle.hpp"

namespace auren {

// One command run by the command runner, shared by its caller, its exit and
// its cancellation. A signal is only ever sent under the handle's lock, to a
// pid that is set and not yet reaped, so a pid the system may have given to
// another process is never signalled. Safe from any thread.
class CommandHandle final : public BackgroundJobHandle {
public:
    struct State {
        std::int32_t pid = 0;    // set once the spawn returned
        bool cancelled = false;  // a stop was asked for
        bool reaped = false;     // the child has exited and was reaped
    };

    // The child's pid; 0 before the spawn returned.
    std::int32_t pid() const;
    bool hasExited() const;

    // Asks the command to stop: sends SIGTERM when the child is known and
    // still runs, and answers whether the signal went out. Asked before the
    // pid is known, the child gets SIGTERM as soon as it is (and this
    // answers false).
    bool terminate() override;

    // The runner's side: the spawned child's pid (signalled at once when a
    // stop was asked for meanwhile), and its exit.
    void storePID(std::int32_t pid);
    void markReaped();

private:
    // Under the lock: SIGTERM to a known child that runs; true when sent.
    bool signalLocked() const AUREN_REQUIRES(mutex_);

    mutable Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
