/*
 * Lets one render at a time work on an output by holding an exclusive lock on a file named after
 * the output's path. The lock file's name is a hash, so an output path of any length gives a name
 * of fixed length. acquire polls for the lock so that it can heed a stop between tries, and the
 * descriptor it returns carries the lock until release.
 */
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::NaturalOutputLock {

namespace {

void makeOutputLockFolder(const std::filesystem::path& lockFolder, const SystemEnv& env) {
    std::filesystem::path path;
    for (const auto& part : lockFolder) {
        // Grows the path one part at a time: "/a/b" is tried as "/", "/a" and "/a/b".
        path /= part;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) continue;
        // EEXIST is accepted because another process may make the folder between the test and this
        // call.
        if (env.files.makeFolder(AT_FDCWD, path.c_str(), 0700) != 0 && errno != EEXIST) {
            throw AurenError::io("Could not create " + path.string() + ": " + systemReason(errno));
        }
    }
    struct stat status {};
    // No group or other bits may be set: 0700 passes, 0755 leaves 055 and fails.
    if (::lstat(lockFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != env.effectiveUser() || (status.st_mode & 0077) != 0) {
        throw AurenError::io("The lock folder " + lockFolder.string() + " is not a private folder of this user.");
    }
}

}  // namespace

std::filesystem::path folder(const SystemEnv& env) {
    return PrivateTemporaryFolder::ensure(processEnvironment(), env) / "auren-output-locks";
}

std::filesystem::path file(const std::filesystem::path& output, const std::filesystem::path& lockFolder) {
    const auto absolute = std::filesystem::absolute(output);
    std::error_code error;
    // Resolves links and ".." in the folder, so different spellings of it lead to one lock. The
    // file name itself is not resolved.
    auto parent = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    if (error) parent = absolute.parent_path();
    const std::string path = (parent / absolute.filename()).string();
    SHA256 digest;
    digest.update(path.data(), path.size());
    return lockFolder / (digest.hexDigest() + ".lock");
}

UniqueFD acquire(const AcquireRequest& request) {
    const SystemEnv& env = request.env.get();
    const auto lockPath = file(request.output, request.lockFolder);
    makeOutputLockFolder(request.lockFolder, env);
    UniqueFD fd(env.files.open(AT_FDCWD, lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                               0600));
    const std::string notOurs = "The lock file " + lockPath.string() + " is not a regular file owned by this user.";
    if (!fd) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR) throw AurenError::io(notOurs);
        throw AurenError::io("Could not open " + lockPath.string() + ": " + systemReason(error));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != env.effectiveUser()) {
        throw AurenError::io(notOurs);
    }
    bool told = false;
    for (;;) {
        if (request.stop.stop_requested()) throw CancellationError();
        // LOCK_NB returns at once when the lock is held; a blocking call would not notice the stop
        // token.
        if (env.files.lock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            throw AurenError::io("Could not lock " + lockPath.string() + ": " + systemReason(error));
        }
        if (!told) {
            told = true;
            if (request.waiting) request.waiting();
        }
        if (!sleepFor(request.interval, request.stop)) throw CancellationError();
    }
}

void release(UniqueFD lock, const SystemEnv& env) noexcept {
    if (!lock) return;
    // Unlocking explicitly frees the lock even if a copy of the descriptor is still open
    // elsewhere, which closing alone would not. The lock file stays on disk.
    env.files.lock(lock.get(), LOCK_UN);
    lock.reset();
}

}  // namespace auren::NaturalOutputLock
