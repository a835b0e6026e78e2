#pragma once

#include <chrono>

namespace auren {

// The monotonic clock that keeps counting while the computer sleeps
// (CLOCK_BOOTTIME). Time limits and shared deadlines are measured on it.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

}  // namespace auren
