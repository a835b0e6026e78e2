#include "AurenStorage/Models/ModelInstallLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

ModelInstallLock ModelInstallLock::acquire(const std::filesystem::path& lockFile, const Texts& texts,
                                           const Sleep& sleep, std::stop_token token, int tries) {
    UniqueFD fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw AurenError::io(texts.cannotOpen);
    for (int attempt = 1;; ++attempt) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return ModelInstallLock(std::move(fd));
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || attempt >= tries) throw AurenError::unavailable(texts.busy);
        if (!sleep(pause, token)) throw CancellationError();
    }
}

bool ModelInstallLock::isHeld(const std::filesystem::path& lockFile) noexcept {
    UniqueFD fd(::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

void ModelInstallLock::release() noexcept {
    if (!fd_) return;
    if (::flock(fd_.get(), LOCK_UN) != 0) {
        AtomicFile::log().error("Cannot unlock a model install lock: %{public}s", {systemReason(errno)});
    }
    fd_.reset();
}

}  // namespace auren
