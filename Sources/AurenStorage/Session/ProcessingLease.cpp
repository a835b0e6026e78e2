/*
 * Holds one locked descriptor and counts its uses, so that whichever comes last, the release or
 * the end of the last use, gives it up. The state changes under the mutex, while folder checks and
 * closing happen outside it. A hand-off counts as a use until the body has returned or thrown, and
 * then either drops the descriptor without unlocking or keeps the lease.
 */
#include "AurenStorage/Session/ProcessingLease.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

constexpr const char* releasedMessage = "The processing lease was already released; acquire a new one.";

}  // namespace

ProcessingLease::ProcessingLease(std::filesystem::path session, FileIdentity folder, UniqueFD descriptor,
                                 bool unlocksOnRelease, const SystemEnv& env)
    : session_(std::move(session)), folder_(folder), unlocksOnRelease_(unlocksOnRelease), env_(env) {
    state_.descriptor = descriptor.release();
}

ProcessingLease::~ProcessingLease() { release(); }

void ProcessingLease::beginUse(const std::filesystem::path& session) {
    {
        MutexLock lock(mutex_);
        if (state_.released) throw AurenError::invalidInput(releasedMessage);
        // Counted before the folder is checked, so a release on another thread during the check
        // cannot close the descriptor.
        ++state_.users;
    }
    try {
        const UniqueFD folder = SessionLockFile::openSessionFolder(session, env_);
        if (FileIdentity::of(folder.get()) != folder_) {
            throw AurenError::invalidInput("The processing lease belongs to another session.");
        }
    } catch (...) {
        // Takes the count back, and gives the descriptor up if a release arrived during the check.
        endUse();
        throw;
    }
}

void ProcessingLease::endUse() noexcept {
    int descriptor = -1;
    {
        MutexLock lock(mutex_);
        if (state_.users > 0) --state_.users;
        // Swapping in -1 under the mutex lets just one caller receive the descriptor, so it is not
        // closed twice.
        if (state_.users == 0 && state_.released) descriptor = std::exchange(state_.descriptor, -1);
    }
    giveUp(descriptor);
}

void ProcessingLease::verify(const std::filesystem::path& session) {
    beginUse(session);
    endUse();
}

void ProcessingLease::release() noexcept {
    int descriptor = -1;
    {
        MutexLock lock(mutex_);
        state_.released = true;
        // With two uses running, the descriptor stays open here; the first endUse leaves one user,
        // and the second reaches zero and closes it.
        if (state_.users == 0) descriptor = std::exchange(state_.descriptor, -1);
    }
    giveUp(descriptor);
}

bool ProcessingLease::isReleased() const {
    MutexLock lock(mutex_);
    return state_.released;
}

int ProcessingLease::beginHandOff() {
    int descriptor = -1;
    {
        MutexLock lock(mutex_);
        if (state_.released || state_.descriptor < 0) throw AurenError::invalidInput(releasedMessage);
        ++state_.users;
        descriptor = state_.descriptor;
    }
    // The descriptor stays open while this use counts.
    const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
    if (duplicate < 0) {
        // Saved first, because endUse may close a descriptor and overwrite errno.
        const int saved = errno;
        endUse();
        throw AurenError::io("Cannot hand the processing lease over: " + systemReason(saved) + ".");
    }
    return duplicate;
}

void ProcessingLease::finishHandOff(int duplicate) noexcept {
    ::close(duplicate);
    int descriptor = -1;
    {
        MutexLock lock(mutex_);
        if (state_.users > 0) --state_.users;
        state_.released = true;
        // Taken even if other uses still count; their endUse then finds -1 and does nothing. An
        // flock belongs to the open file description that the copies share, so unlocking here
        // would also take the lock from the child.
        descriptor = std::exchange(state_.descriptor, -1);
    }
    // Closed without unlocking: the child's copy keeps the lock.
    if (descriptor >= 0) ::close(descriptor);
}

void ProcessingLease::abandonHandOff(int duplicate) noexcept {
    ::close(duplicate);
    // The lease keeps its own descriptor, unless it was released while the body ran.
    endUse();
}

void ProcessingLease::giveUp(int descriptor) const noexcept {
    if (descriptor < 0) return;
    if (unlocksOnRelease_) {
        SessionLockFile::unlockAndClose(descriptor, env_);
    } else {
        ::close(descriptor);
    }
}

}  // namespace auren
