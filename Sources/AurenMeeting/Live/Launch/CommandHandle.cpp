/*
 * Keeps a child's pid, stop request and exit under one mutex, so that a stop and an exit arriving
 * together are handled one after the other.
 */
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"

#include <signal.h>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

std::int32_t CommandHandle::pid() const {
    MutexLock lock(mutex_);
    return state_.pid;
}

bool CommandHandle::hasExited() const {
    MutexLock lock(mutex_);
    return state_.reaped;
}

bool CommandHandle::signalLocked() const {
    if (state_.pid <= 0 || state_.reaped) return false;
    return ::kill(state_.pid, SIGTERM) == 0;
}

bool CommandHandle::terminate() {
    MutexLock lock(mutex_);
    // Kept even when no signal goes out, since storePID reads it once the pid is known.
    state_.cancelled = true;
    return signalLocked();
}

void CommandHandle::storePID(std::int32_t pid) {
    MutexLock lock(mutex_);
    state_.pid = pid;
    if (state_.cancelled) signalLocked();
}

void CommandHandle::markReaped() {
    MutexLock lock(mutex_);
    state_.reaped = true;
}

}  // namespace auren
