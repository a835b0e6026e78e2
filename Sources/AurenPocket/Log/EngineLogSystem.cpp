/*
 * Binds the log filter's replaceable calls to the real POSIX ones, leaving results and errno
 * untouched.
 */
#include "AurenPocket/Log/EngineLogSystem.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace auren {

EngineLogSystem EngineLogSystem::live() {
    EngineLogSystem system;
    system.pipe = [](int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC); };
    system.duplicate = [](int descriptor) { return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0); };
    // dup2 leaves close-on-exec off on the target, so a redirected standard error still reaches
    // programs started by exec, unlike the pipe ends and the duplicate.
    system.redirect = [](int from, int onto) { return ::dup2(from, onto); };
    system.close = [](int descriptor) { return ::close(descriptor); };
    system.read = [](int descriptor, void* buffer, std::size_t size) { return ::read(descriptor, buffer, size); };
    system.write = [](int descriptor, const void* buffer, std::size_t size) {
        return ::write(descriptor, buffer, size);
    };
    return system;
}

}  // namespace auren
