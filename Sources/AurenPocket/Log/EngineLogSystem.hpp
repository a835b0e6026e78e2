#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace auren {

// The descriptor calls of the engine log filter, so a test can make any of
// them fail. Each answers as the system call of its name does (-1 and errno
// on failure); `pipe` fills two descriptors, both close-on-exec.
struct EngineLogSystem {
    std::function<int(int (&ends)[2])> pipe;
    std::function<int(int descriptor)> duplicate;
    std::function<int(int from, int onto)> redirect;
    std::function<int(int descriptor)> close;
    std::function<ssize_t(int descriptor, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int descriptor, const void* buffer, std::size_t size)> write;

    static EngineLogSystem live();
};

}  // namespace auren
