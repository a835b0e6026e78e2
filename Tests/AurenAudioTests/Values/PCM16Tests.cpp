/*
 * Checks the conversion from float samples to 16-bit integers at three levels. fromFloat defines
 * the rule for one sample and is tested against fixed values; fromFloats must then agree with it
 * for a whole array, and interleave for a buffer with a plane for each channel. A change to the
 * rule therefore has to be made in the single and the bulk conversion alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "AurenAudio/Values/PCM16.hpp"
#include "AurenAudio/Values/PCMConversion.hpp"

namespace auren {
namespace PCM16Tests {

TEST(PCM16, RoundsHalfAwayFromZeroAndHoldsTheRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        std::int16_t expected;
    };
    // The scale is 32768, so 0.5 gives 16384, while 1.0 would give 32768 and is held at 32767.
    // Halves move away from zero: -2.5 steps become -3. The value just below half a step must give
    // 0; adding 0.5 in float arithmetic and truncating would round it up to 1. Large finite values
    // are clamped, but infinities and NaN become 0.
    const Case cases[] = {
        {1.0F, 32767},           {-1.0F, -32768},        {0.5F, 16384},           {0.0F, 0},
        {-0.0F, 0},              {nan, 0},               {inf, 0},                {-inf, 0},
        {1e10F, 32767},          {-1e10F, -32768},       {0.5F / 32768, 1},       {-0.5F / 32768, -1},
        {1.5F / 32768, 2},       {-2.5F / 32768, -3},    {0.49999997F / 32768, 0}, {-0.49999997F / 32768, 0},
        {32766.5F / 32768, 32767}, {-32767.5F / 32768, -32768}, {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PCM16::fromFloat(c.x), c.expected) << c.x;

    // Each 16-bit value must survive the way to float and back. The counter is an int, so it can
    // pass 32767 and end the loop.
    for (int s = -32768; s <= 32767; ++s) {
        ASSERT_EQ(PCM16::fromFloat(PCM16::toFloat(static_cast<std::int16_t>(s))), s);
    }
}

// The bulk conversion must give fromFloat's result for every sample: a sweep
// over all bit patterns (signs, denormals, infinities, not-a-number values),
// every rounding boundary of the 16-bit range with its neighbours, and runs of
// every length up to two vectors at unaligned addresses.
TEST(PCM16, FromFloatsGivesTheSampleRuleForEverySample) {
    std::vector<float> samples;
    // The counter has 64 bits because a 32-bit one would wrap before reaching the limit. The step
    // of 4099 picks about a million patterns, and being odd it also varies the lowest bits.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4099) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float x;
        std::memcpy(&x, &pattern, sizeof x);
        samples.push_back(x);
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The range runs two steps past both ends, so clamping is covered too. Each whole and half
    // step is joined by the next float above and below it, where a different way of rounding would
    // first show.
    for (int k = -32770; k <= 32770; ++k) {
        for (const float x : {static_cast<float>(k) / 32768, (static_cast<float>(k) + 0.5F) / 32768}) {
            samples.insert(samples.end(), {x, std::nextafter(x, inf), std::nextafter(x, -inf)});
        }
    }
    samples.insert(samples.end(), {inf, -inf, std::numeric_limits<float>::quiet_NaN(), -0.0F, 1e10F, -1e10F,
                                   std::numeric_limits<float>::denorm_min(), 1.0F, -1.0F});

    // The extra element in front moves the output off the vector's own alignment, and its 7
    // reveals a write before the start.
    std::vector<std::int16_t> converted(samples.size() + 1, 7);
    PCM16::fromFloats(samples.data(), converted.data() + 1, samples.size());
    EXPECT_EQ(converted.front(), 7);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(converted[i + 1], PCM16::fromFloat(samples[i])) << "sample " << samples[i];
    }

    for (std::size_t offset = 0; offset < 3; ++offset) {
        for (std::size_t count = 0; count <= 17; ++count) {
            // With an offset of at most 2, at least two elements remain behind the output, so a
            // write past the end shows as a changed 7.
            std::vector<std::int16_t> out(count + 4, 7);
            PCM16::fromFloats(samples.data() + 40000 + offset, out.data() + offset, count);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const bool inside = i >= offset && i < offset + count;
                // Input and output are shifted by the same offset, so out[i] belongs to
                // samples[40000 + i].
                ASSERT_EQ(out[i], inside ? PCM16::fromFloat(samples[40000 + i]) : 7) << offset << " " << count;
            }
        }
    }
}

TEST(PCM16, InterleavesPlanarFloatBuffers) {
    // The old content must be replaced, not added to: the 7 is gone from the result below.
    std::vector<std::int16_t> out{7};
    EXPECT_TRUE(PCM16::interleave(PCMConversion::makeBuffer(PCMFrame({0.5F, -0.5F, 0.25F, 1.0F}, 48000, 2, 0)), out));
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, -16384, 8192, 32767}));

    auto integers = PCMBuffer::make(*AudioFormat::make(SampleFormat::int16, 48000, 1, true), 2);
    integers->setFrameLength(2);
    // Integer buffers are refused, even this one that already holds interleaved 16-bit samples,
    // and the output keeps its four earlier values.
    EXPECT_FALSE(PCM16::interleave(*integers, out));
    EXPECT_EQ(out.size(), 4U);

    // Eleven samples in one channel, the last beyond full scale, must follow the single-sample
    // rule as well.
    const std::vector<float> mono{0.1F, -0.2F, 0.3F, -0.4F, 0.5F, -0.6F, 0.7F, -0.8F, 0.9F, -1.0F, 2.0F};
    EXPECT_TRUE(PCM16::interleave(PCMConversion::makeBuffer(PCMFrame(mono, 48000, 1, 0)), out));
    ASSERT_EQ(out.size(), mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) EXPECT_EQ(out[i], PCM16::fromFloat(mono[i])) << i;
}

}  // namespace PCM16Tests
}  // namespace auren
