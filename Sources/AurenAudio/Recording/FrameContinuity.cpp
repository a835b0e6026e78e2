/*
 * Turns the distance between a frame's stamp and the expected stamp into drift, a gap or an
 * overlap, and sizes an overlap in whole frames.
 */
#include "AurenAudio/Recording/FrameContinuity.hpp"

#include <cmath>
#include <limits>

namespace auren::FrameContinuity {

std::int64_t dropCount(double overlapSeconds, double sampleRate, std::int64_t frameCount) {
    const double x = overlapSeconds * sampleRate;
    if (!std::isfinite(x)) return frameCount;
    // The small subtraction absorbs noise: 480.0000001 gives 480, while 480.3 still gives 481.
    const double n = std::ceil(x - 0.000001);
    if (std::isnan(n) || n < 0) return 0;
    // Converting a double this large to a 64-bit integer would be undefined.
    if (n >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(n);
}

Decision classify(double frameStart, std::int64_t frameCount, double sampleRate, std::optional<double> expected) {
    if (!expected) return Contiguous{0};
    const double d = frameStart - *expected;
    if (d >= tolerance) return Gap{d};
    if (d > -tolerance) return Contiguous{d};
    return Overlap{dropCount(*expected - frameStart, sampleRate, frameCount)};
}

}  // namespace auren::FrameContinuity
