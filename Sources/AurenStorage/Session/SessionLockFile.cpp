/*
 * Opens session folders and takes, probes and releases the flock locks on files inside them.
 * Taking a lock goes from the owner check through opening or creating the file to polling until a
 * deadline, and hands the caller a descriptor that carries the lock. That descriptor is the only
 * state: the lock lasts until it goes to unlockAndClose or is closed. Probing follows the same
 * path but creates nothing and asks for a shared lock. A busy lock is an ordinary result, while
 * other failures throw.
 */
#include "AurenStorage/Session/SessionLockFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::SessionLockFile {

namespace {


constexpr const char* missingFolder = "The session folder is missing or is not a regular folder.";

// How a lock's messages name it: "the session lock", "the people store's lock".
std::string lockFileLabel(LockedFolder locked) {
    return locked == LockedFolder::people ? "the people store's lock" : "the session lock";
}

// Opens a lock file; nothing when it does not exist and `create` is false.
std::optional<UniqueFD> openLockFile(const std::string& name, int folder, bool create,
                                     LockedFolder locked = LockedFolder::session) {
    // O_NONBLOCK keeps the open from hanging when a pipe lies at this name; the regular-file test
    // below then refuses it. A probe needs no write access and opens read-only.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? (O_RDWR | O_CREAT) : O_RDONLY);
    UniqueFD fd;
    // When creating, ENOENT is tried again, up to four attempts in all. Without creating, ENOENT
    // is already the answer, so one attempt is enough.
    for (int attempt = 0; attempt < (create ? 4 : 1); ++attempt) {
        fd.reset(::openat(folder, name.c_str(), flags, 0600));
        if (fd || errno != ENOENT) break;
    }
    if (!fd) {
        if (errno == ENOENT && !create) return std::nullopt;
        throw AurenError::io("Cannot open " + lockFileLabel(locked) + ": " + systemReason(errno) + ".");
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw AurenError::io("Cannot open " + lockFileLabel(locked) + ": " + systemReason(errno) + ".");
    }
    if (!S_ISREG(status.st_mode)) {
        std::string label = lockFileLabel(locked);
        // Capitalizes the label for the start of a sentence: "the session lock" becomes "The
        // session lock".
        label[0] = 'T';
        throw AurenError::invalidInput(label + " " + name + " is not a regular file.");
    }
    return fd;
}

// Sleeps for `duration`, going on with the time left when a signal interrupts.
void sleepFor(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // Splits the time as nanosleep wants it: 1.5 s becomes 1 second and 500,000,000 nanoseconds.
    timespec request{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    timespec remaining{};
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace

UniqueFD openSessionFolder(const std::filesystem::path& url, const SystemEnv& env) {
    if (url.empty()) throw AurenError::invalidInput(missingFolder);
    std::optional<UniqueFD> folder;
    try {
        folder = AtomicFile::openFolder(url, false, env);
    } catch (const AurenError& error) {
        // A link or a non-folder gets the same message as a missing folder; other kinds of error
        // keep their own.
        if (error.kind() == AurenError::Kind::invalidInput) throw AurenError::invalidInput(missingFolder);
        throw;
    }
    if (!folder) throw AurenError::invalidInput(missingFolder);
    return std::move(*folder);
}

void requireSession(int folder, const std::filesystem::path& session) {
    struct stat status {};
    // A failed look counts as no manifest, whatever its cause.
    if (::fstatat(folder, "manifest.json", &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        throw AurenError::invalidInput(AtomicFile::displayName(session) + " is not a Murmel session folder.");
    }
}

void requireSession(const std::filesystem::path& url, const SystemEnv& env) {
    const UniqueFD folder = openSessionFolder(url, env);
    requireSession(folder.get(), url);
}

void requireOwnFolder(int folder, const SystemEnv& env, LockedFolder locked) {
    const bool people = locked == LockedFolder::people;
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        // Saved at once, because building the strings below may change errno.
        const int error = errno;
        const std::string what = people ? "the people folder" : "the session folder";
        throw AurenError::io("Cannot read " + what + ": " + systemReason(error) + ".");
    }
    // Root gets no exception: on another user's folder it is refused like anyone else.
    if (status.st_uid == env.effectiveUser()) return;
    throw AurenError::permissionDenied(std::string(people ? "The people store" : "This meeting") +
                                       " belongs to another user (uid " + std::to_string(status.st_uid) +
                                       "); run the command as that user, so that its files stay theirs.");
}

std::optional<UniqueFD> acquire(const std::string& name, int folder, std::chrono::nanoseconds timeout,
                                const SystemEnv& env, LockedFolder locked) {
    // Must come before the open, which may create the lock file.
    requireOwnFolder(folder, env, locked);
    // With `create` true, openLockFile returns a descriptor or throws, so the result can be used
    // without a test.
    auto opened = openLockFile(name, folder, true, locked);
    UniqueFD fd = std::move(*opened);
    const auto deadline = BootClock::now() + std::max(timeout, std::chrono::nanoseconds::zero());
    for (;;) {
        if (env.files.lock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        // A signal is no sign of a holder, so the attempt is repeated without sleeping.
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            throw AurenError::io(std::string(locked == LockedFolder::people ? "Cannot lock the people store: "
                                                                            : "Cannot lock the session: ") +
                                 systemReason(errno) + ".");
        }
        // The deadline is checked after an attempt, so even a zero time-out tries once. With 50 ms
        // the sleeps are 20, 20 and 10 ms, followed by a last attempt. Giving up closes the
        // descriptor but leaves the lock file in place.
        const auto left = deadline - BootClock::now();
        if (left <= BootClock::duration::zero()) return std::nullopt;
        sleepFor(std::min<std::chrono::nanoseconds>(left, pollInterval));
    }
}

void unlockAndClose(int fd, const SystemEnv& env) noexcept {
    // A negative descriptor stands for no lock and is ignored.
    if (fd < 0) return;
    if (env.files.lock(fd, LOCK_UN) != 0) {
        AtomicFile::log().error("Cannot unlock a session lock: %{public}s", {systemReason(errno)});
    }
    ::close(fd);
}

bool isHeld(const std::string& name, const std::filesystem::path& session, const SystemEnv& env) {
    const UniqueFD folder = openSessionFolder(session, env);
    return isHeld(name, folder.get(), env);
}

bool isHeld(const std::string& name, int folder, const SystemEnv& env) {
    std::optional<UniqueFD> lock = openLockFile(name, folder, false);
    if (!lock) return false;
    // A shared lock: refused by a holder's exclusive lock alone, so that
    // probes of the same lock at once (two listings of the folder, the app's
    // and the tool's) never take each other for a holder.
    for (;;) {
        if (env.files.lock(lock->get(), LOCK_SH | LOCK_NB) == 0) {
            // Released at once, since an exclusive attempt by acquire is refused while this shared
            // lock lasts.
            unlockAndClose(lock->release(), env);
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return true;
        throw AurenError::io("Cannot inspect the session lock: " + systemReason(errno) + ".");
    }
}

}  // namespace auren::SessionLockFile
