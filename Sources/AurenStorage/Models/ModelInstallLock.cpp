#include "AurenStorage/Models/ModelInstallLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

// Whether `fd` is the file at `path` (not followed if a link).
bool lockIsFileAt(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

ModelInstallLock ModelInstallLock::acquire(const std::filesystem::path& lockFile, const Texts& texts,
                                           const Sleep& sleep, const SystemEnv& env, std::stop_token token,
                                           int tries) {
    return acquire(lockFile, texts, Waiting{sleep, std::move(token), tries, env});
}

ModelInstallLock ModelInstallLock::acquire(const std::filesystem::path& lockFile, const Texts& texts,
                                           const Waiting& waiting) {
    const SystemEnv& env = waiting.env;
    const int tries = waiting.tries;
    const auto open = [&] {
        UniqueFD fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) throw AurenError::io(texts.cannotOpen);
        return fd;
    };
    UniqueFD fd = open();
    int reopened = 0;
    for (int attempt = 1;; ++attempt) {
        if (env.files.lock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            if (lockIsFileAt(fd.get(), lockFile)) return ModelInstallLock(std::move(fd), lockFile, env);
            // Its holder deleted it as it let go: the lock is the file now at
            // the path, so this was no try at it. Each reopening follows an
            // install that ended, so their number stays small; a bound keeps
            // a path that is replaced again and again from holding us here.
            if (++reopened > attempts) throw AurenError::unavailable(texts.busy);
            fd = open();
            --attempt;
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || attempt >= tries) throw AurenError::unavailable(texts.busy);
        if (!waiting.sleep(pause, waiting.token)) throw CancellationError();
    }
}

bool ModelInstallLock::isHeld(const std::filesystem::path& lockFile, const SystemEnv& env) noexcept {
    UniqueFD fd(::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    if (env.files.lock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        env.files.lock(fd.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

void ModelInstallLock::releaseRemoving() noexcept {
    if (fd_ && lockIsFileAt(fd_.get(), path_) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        AtomicFile::log().error("Cannot delete a model install lock: %{public}s", {systemReason(errno)});
    }
    release();
}

void ModelInstallLock::release() noexcept {
    if (!fd_) return;
    if (env_->files.lock(fd_.get(), LOCK_UN) != 0) {
        AtomicFile::log().error("Cannot unlock a model install lock: %{public}s", {systemReason(errno)});
    }
    fd_.reset();
}

}  // namespace auren
