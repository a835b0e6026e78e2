#pragma once

#include <time.h>

namespace auren {

// The host clock of the capture timeline: CLOCK_MONOTONIC in seconds, the
// clock the sound server times its streams on.
inline double hostClockSeconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace auren
