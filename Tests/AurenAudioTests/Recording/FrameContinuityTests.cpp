/*
 * Runs one table of cases through FrameContinuity::classify, which compares a frame's start with
 * the time the previous frame was expected to end and answers contiguous, gap or overlap. The
 * cases sit on and beside the 0.05 s tolerance, which itself already counts as a gap or overlap,
 * and cover rates and times that are not usable numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "AurenAudio/Recording/FrameContinuity.hpp"

namespace auren {
namespace FrameContinuityTests {

using FrameContinuity::Contiguous;
using FrameContinuity::Decision;
using FrameContinuity::Gap;
using FrameContinuity::Overlap;

TEST(FrameContinuity, ClassifiesGapsOverlapsAndDriftAtTheToleranceEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double start;
        std::int64_t frameCount;
        double rate;
        // Empty when there is no earlier frame; any start then counts as contiguous with zero
        // drift.
        std::optional<double> expected;
        // Contiguous and Gap carry seconds, Overlap carries frames to drop: 0.05 s early at 48 kHz
        // is 2400. That count may exceed the frame's own length, as 96000 does for 4800.
        Decision decision;
    };
    const Case cases[] = {
        {"first frame", 123.4, 4800, 48000, std::nullopt, Contiguous{0}},
        {"on time", 10.0, 4800, 48000, 10.0, Contiguous{0}},
        // 10.05 - 10.0 computes to 0.05000000000000071: a gap, with no rounding to milliseconds.
        {"just past the tolerance", 10.05, 4800, 48000, 10.0, Gap{10.05 - 10.0}},
        {"exactly the tolerance late", 0.05, 4800, 48000, 0.0, Gap{0.05}},
        {"late within the tolerance", 10.049, 4800, 48000, 10.0, Contiguous{10.049 - 10.0}},
        {"early within the tolerance", 9.97, 4800, 48000, 10.0, Contiguous{9.97 - 10.0}},
        {"exactly the tolerance early", 0.0, 4800, 48000, 0.05, Overlap{2400}},
        // 0.1 s at 48 kHz computes to 4799.999999999983 frames.
        {"a tenth of a second early", 9.9, 4800, 48000, 10.0, Overlap{4800}},
        // 0.3 s computes to 14400.000000000035 frames: not rounded up to 14401.
        {"three tenths early", 9.7, 4800, 48000, 10.0, Overlap{14400}},
        {"overlap beyond the frame", 8.0, 4800, 48000, 10.0, Overlap{96000}},
        {"a fraction of a frame rounds up", 9.0, 4800, 4.5, 10.0, Overlap{5}},
        {"infinite rate drops the frame", 9.0, 4800, inf, 10.0, Overlap{4800}},
        {"negative rate drops nothing", 9.0, 4800, -48000, 10.0, Overlap{0}},
        {"start not a number", nan, 4800, 48000, 10.0, Overlap{4800}},
        {"expected not a number", 10.0, 4800, 48000, nan, Overlap{4800}},
        {"count beyond 64 bits", 0.0, 4800, 1e300, 10.0, Overlap{std::numeric_limits<std::int64_t>::max()}},
    };
    for (const Case& c : cases) {
        // Compared exactly, which is why some expected values are written as the same subtraction,
        // such as 10.049 - 10.0, instead of a rounded decimal.
        EXPECT_EQ(FrameContinuity::classify(c.start, c.frameCount, c.rate, c.expected), c.decision) << c.name;
    }
}

}  // namespace FrameContinuityTests
}  // namespace auren
