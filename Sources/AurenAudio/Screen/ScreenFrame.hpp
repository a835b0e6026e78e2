#pragma once

#include <cstdint>
#include <optional>

#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

// One frame of a display stream as the platform delivers it.
struct ScreenFrame {
    // Frame status codes: a new picture, the same picture as before, and the
    // states of a display that shows nothing to keep.
    enum Status : std::int64_t { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };

    std::optional<ScreenImage> image{};   // only with `complete`
    double presentationTime = 0;          // host clock (CLOCK_MONOTONIC) seconds
    std::optional<std::int64_t> status{};  // absent: the frame is dropped
};

}  // namespace auren
