#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {

// The system calls through which taking the job lock writes its file or
// waits. Each bound function stands in for its call (same arguments; -1 with
// errno set, or the call's own result); an unbound one is the real call. A
// binding holds on the thread that makes it (DeepTranscriptionLockCallsScope);
// the system itself never binds one.
struct DeepTranscriptionLockCalls {
    // ftruncate.
    std::function<int(int fd, off_t length)> truncate{};
    // pwrite.
    std::function<ssize_t(int fd, const void* bytes, std::size_t count, off_t offset)> writeAt{};
    // The pause between two tries of a busy lock.
    std::function<void(std::chrono::nanoseconds)> sleep{};

    static int callTruncate(int fd, off_t length);
    static ssize_t callWriteAt(int fd, const void* bytes, std::size_t count, off_t offset);
    static void callSleep(std::chrono::nanoseconds duration);
};

struct DeepTranscriptionLockCallsTag;
using DeepTranscriptionLockCallsScope = ThreadLocalScope<DeepTranscriptionLockCallsTag, DeepTranscriptionLockCalls>;

}  // namespace auren
