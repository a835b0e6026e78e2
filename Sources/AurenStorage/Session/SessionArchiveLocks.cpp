/*
 * Hands out two locks of a session folder, one for saving speaker labels and one for processing,
 * each taken on its own file inside the folder. Callers first have the session checked, then the
 * lock file is reached through an open folder descriptor, so folder and lock stay matched even if
 * the path changes meanwhile. A processing lease is either newly acquired or adopted from a
 * descriptor the process inherited, and both kinds carry the folder's identity. Waiting is bounded
 * by the caller's timeout, and a lock that stays busy is reported by throwing.
 */
#include "AurenStorage/Session/SessionArchiveLocks.hpp"


#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

constexpr const char* processingLock = ".processing.lock";
constexpr const char* notThisLease = "The inherited lock is not this session's processing lease.";

// Shared end of both acquireProcessingLease overloads, which differ in who opened the folder. The
// descriptor is only borrowed: the lease keeps the path, the identity and the lock. The true marks
// a lock taken here; adoptProcessingLease passes false.
std::shared_ptr<ProcessingLease> leaseIn(int folder, const std::filesystem::path& session,
                                         std::chrono::nanoseconds retry, const SystemEnv& env) {
    const FileIdentity identity = FileIdentity::of(folder);
    auto lock = SessionLockFile::acquire(processingLock, folder, retry, env);
    if (!lock) throw AurenError::unavailable("Another Murmel process is processing this session.");
    return std::make_shared<ProcessingLease>(session, identity, std::move(*lock), true, env);
}

}  // namespace

UniqueFD SessionArchiveLocks::takeSpeakerLock(const std::filesystem::path& session, std::chrono::nanoseconds timeout,
                                              const SystemEnv& env) {
    SessionLockFile::requireSession(session, env);
    std::optional<UniqueFD> lock;
    {
        // The folder is needed only to reach the lock file, so it is closed at the end of this
        // block while the lock stays held.
        const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
        lock = SessionLockFile::acquire(".speakers.lock", folder.get(), timeout, env);
    }
    if (!lock) {
        throw AurenError::unavailable(
            "Speaker labels are being saved by another Murmel window or command; try again.");
    }
    return std::move(*lock);
}

std::shared_ptr<ProcessingLease> SessionArchiveLocks::acquireProcessingLease(const std::filesystem::path& session,
                                                                        std::chrono::nanoseconds retry,
                                                                        const SystemEnv& env) {
    SessionLockFile::requireSession(session, env);
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    return leaseIn(folder.get(), session, retry, env);
}

std::shared_ptr<ProcessingLease> SessionArchiveLocks::acquireProcessingLease(int folder,
                                                                        const std::filesystem::path& session,
                                                                        std::chrono::nanoseconds retry,
                                                                        const SystemEnv& env) {
    SessionLockFile::requireSession(folder, session);
    return leaseIn(folder, session, retry, env);
}

// Ownership of the descriptor passes only when the lease is built at the end; a check that throws
// before then leaves it open and still the caller's.
std::shared_ptr<ProcessingLease> SessionArchiveLocks::adoptProcessingLease(const std::filesystem::path& session,
                                                                      int descriptor, const SystemEnv& env) {
    SessionLockFile::requireSession(session, env);
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    const FileIdentity identity = FileIdentity::of(folder.get());

    struct stat inherited {};
    struct stat entry {};
    // The negative test comes first so that fstat never sees an invalid number. The entry is read
    // without following a symbolic link, so a link with the lock's name does not match the file it
    // points to.
    if (descriptor < 0 || ::fstat(descriptor, &inherited) != 0 || !S_ISREG(inherited.st_mode) ||
        ::fstatat(folder.get(), processingLock, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        FileIdentity(inherited) != FileIdentity(entry)) {
        throw AurenError::invalidInput(notThisLease);
    }
    // The inherited descriptor shares the parent's open file, and with it
    // the parent's lock: locking it again succeeds exactly when it is that lock.
    int locked = -1;
    // LOCK_NB makes a conflicting holder an immediate failure instead of a wait; only an
    // interrupted call is repeated.
    do {
        locked = env.files.lock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) throw AurenError::invalidInput(notThisLease);

    // The current flags are read first so that adding FD_CLOEXEC keeps them. Without it, a program
    // this process executes would inherit the descriptor and could keep the lock held after the
    // lease is gone.
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) {
        throw AurenError::io("Cannot protect the inherited lock: " + systemReason(errno) + ".");
    }
    return std::make_shared<ProcessingLease>(session, identity, UniqueFD(descriptor), false, env);
}

SessionArchiveLocks::VerifiedSpeakerLock SessionArchiveLocks::takeVerifiedSpeakerLock(const std::filesystem::path& session,
                                                                            const SessionFolderIdentity& identity,
                                                                            std::chrono::nanoseconds timeout,
                                                                            const SystemEnv& env) {
    // Checked before the wait too, so a folder that is already the wrong one fails without waiting
    // for its lock.
    identity.verify(session, env);
    VerifiedSpeakerLock held;
    held.folder = SessionLockFile::openSessionFolder(session, env);
    auto lock = SessionLockFile::acquire(".speakers.lock", held.folder.get(), timeout, env);
    // A type of its own, unlike the AurenError of takeSpeakerLock, so callers can tell a busy lock
    // from a failed identity check.
    if (!lock) throw SpeakerLockBusy();
    held.lock = std::move(*lock);
    // The folder may have been swapped while the lock was waited for.
    try {
        identity.verify(session, env);
    } catch (...) {
        // Releases the lock before the original error goes on, so a folder that failed the check
        // is not left locked.
        SessionLockFile::unlockAndClose(std::move(held.lock), env);
        throw;
    }
    return held;
}

// The answer holds only for the moment of the call, as another process may take or drop the lock
// right after. Work that needs exclusion must hold a lease.
bool SessionArchiveLocks::isProcessing(const std::filesystem::path& session, const SystemEnv& env) {
    return SessionLockFile::isHeld(processingLock, session, env);
}

}  // namespace auren
