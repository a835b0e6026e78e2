#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AurenAudio/Values/PCM16.hpp"
#include "AurenAudio/Values/PCMConversion.hpp"

namespace auren {
namespace {

TEST(PCM16, RoundsHalfAwayFromZeroAndHoldsTheRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        std::int16_t expected;
    };
    const Case cases[] = {
        {1.0F, 32767},           {-1.0F, -32768},        {0.5F, 16384},           {0.0F, 0},
        {-0.0F, 0},              {nan, 0},               {inf, 0},                {-inf, 0},
        {1e10F, 32767},          {-1e10F, -32768},       {0.5F / 32768, 1},       {-0.5F / 32768, -1},
        {1.5F / 32768, 2},       {-2.5F / 32768, -3},    {0.49999997F / 32768, 0}, {-0.49999997F / 32768, 0},
        {32766.5F / 32768, 32767}, {-32767.5F / 32768, -32768}, {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PCM16::fromFloat(c.x), c.expected) << c.x;

    for (int s = -32768; s <= 32767; ++s) {
        ASSERT_EQ(PCM16::fromFloat(PCM16::toFloat(static_cast<std::int16_t>(s))), s);
    }
}

TEST(PCM16, InterleavesPlanarFloatBuffers) {
    std::vector<std::int16_t> out{7};
    EXPECT_TRUE(PCM16::interleave(PCMConversion::makeBuffer(PCMFrame({0.5F, -0.5F, 0.25F, 1.0F}, 48000, 2, 0)), out));
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, -16384, 8192, 32767}));

    auto integers = PCMBuffer::make(*AudioFormat::make(SampleFormat::int16, 48000, 1, true), 2);
    integers->setFrameLength(2);
    EXPECT_FALSE(PCM16::interleave(*integers, out));
    EXPECT_EQ(out.size(), 4U);
}

}  // namespace
}  // namespace auren
