/*
 * Holds an exclusive lock on a file for as long as the object lives, so that a second copy can
 * tell a first one is running. `path` chooses the file; `acquire` makes its folders, opens it and
 * tries the lock without waiting. The returned object owns the descriptor, and closing that
 * releases the lock, while the file stays.
 */
#include "AurenApp/Entry/InstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {


std::filesystem::path InstanceLock::path(const Environment& environment) {
    const auto runtime = environment.find("XDG_RUNTIME_DIR");
    // A relative path is passed over like an empty one, since it would make the lock depend on the
    // working directory.
    if (runtime != environment.end() && !runtime->second.empty() && runtime->second.front() == '/') {
        return std::filesystem::path(runtime->second) / "Auren" / "app.lock";
    }
    return AurenPaths::userStateFolder(environment) / "Auren" / "app.lock";
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& file, const SystemEnv& env) {
    // The folders on the way, private to the user; one that exists stays as it is.
    std::filesystem::path made;
    for (const auto& part : file.parent_path()) {
        made /= part;
        if (made == made.root_path()) continue;
        // EEXIST counts as success, also when another copy makes the folder at the same moment.
        if (env.files.makeFolder(AT_FDCWD, made.c_str(), 0700) != 0 && errno != EEXIST) {
            throw AurenError::io("Cannot make the folder of the app's lock " + made.string() + ": " +
                                 std::strerror(errno) + ".");
        }
    }
    // O_CLOEXEC keeps a program started later from inheriting the descriptor and holding the lock
    // after this process ends.
    const int fd = env.files.open(AT_FDCWD, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw AurenError::io("Cannot open the app's lock " + file.string() + ": " + std::strerror(errno) + ".");
    }
    while (env.files.lock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first because `close` may change errno.
        const int failure = errno;
        ::close(fd);
        // Another holder is an expected outcome, so it gives an empty result, not an error.
        if (failure == EWOULDBLOCK) return std::nullopt;
        throw AurenError::io("Cannot lock the app's lock " + file.string() + ": " + std::strerror(failure) + ".");
    }
    return InstanceLock(fd);
}

// The source is left with -1, so its destructor closes nothing and the lock stays held.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // Releases the lock held so far before taking over the other.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace auren
