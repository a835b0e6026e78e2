/*
 * Tracks one child process under a single mutex, from its recorded pid to its reaping, so that
 * cancelling, signalling and ending may race on different threads. Whichever of attach and cancel
 * comes second sees the other's mark and returns true while the child runs, which tells that
 * caller to stop it. The ended mark is never taken back, so later signals return false.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

bool NaturalVoiceHelperChild::attach(std::int32_t pid) {
    MutexLock lock(mutex_);
    if (ended_ || pid <= 0) return false;
    pid_ = pid;
    // A failed open gives -1, and signalLocked then falls back to kill with the pid.
    process_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return cancelled_;
}

bool NaturalVoiceHelperChild::cancel() {
    MutexLock lock(mutex_);
    cancelled_ = true;
    return !ended_ && pid_ > 0;
}

void NaturalVoiceHelperChild::markEnded() {
    MutexLock lock(mutex_);
    ended_ = true;
    pid_ = 0;
    process_.reset();
}

bool NaturalVoiceHelperChild::signal(int signal) {
    MutexLock lock(mutex_);
    return signalLocked(signal);
}

bool NaturalVoiceHelperChild::signalLocked(int signal) {
    if (ended_ || pid_ <= 0) return false;
    bool sent = false;
    if (process_) {
        sent = ::syscall(SYS_pidfd_send_signal, process_.get(), signal, nullptr, 0) == 0;
    } else {
        // No pidfd (a kernel without pidfd_open): the child is not reaped
        // yet, so its pid is still its own.
        sent = ::kill(pid_, signal) == 0;
    }
    if (sent && sent_) sent_(pid_, signal);
    return sent;
}

std::optional<std::int32_t> NaturalVoiceHelperChild::pid() const {
    MutexLock lock(mutex_);
    if (ended_ || pid_ <= 0) return std::nullopt;
    return pid_;
}

bool NaturalVoiceHelperChild::hasEnded() const {
    MutexLock lock(mutex_);
    return ended_;
}

bool NaturalVoiceHelperChild::isCancelled() const {
    MutexLock lock(mutex_);
    return cancelled_;
}

}  // namespace auren
