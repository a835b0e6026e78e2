#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The system calls through which taking the job lock writes its file or
// waits, each with that call's arguments and answer (-1 with errno set on
// failure). A record made with only its environment
// (`{.env = env}`, which it must be given) holds the host's calls; a test
// passes one with the calls it watches or fails replaced.
struct DeepTranscriptionLockCalls {
    // ftruncate.
    std::function<int(int fd, off_t length)> truncate = systemTruncate;
    // pwrite.
    std::function<ssize_t(int fd, const void* bytes, std::size_t count, off_t offset)> writeAt = systemWriteAt;
    // The pause between two tries of a busy lock.
    std::function<void(std::chrono::nanoseconds)> sleep = systemSleep;
    // The boot clock the wait for a busy lock is measured on.
    std::reference_wrapper<const SystemEnv> env;

    static int systemTruncate(int fd, off_t length);
    static ssize_t systemWriteAt(int fd, const void* bytes, std::size_t count, off_t offset);
    static void systemSleep(std::chrono::nanoseconds duration);
};

}  // namespace auren
