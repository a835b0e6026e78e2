/*
 * Exercises how a PCMFrame checks its format, counts frames and is cut down at the front. Samples
 * are interleaved floats, so the frame and duration checks divide by the channel count before the
 * sample rate. Construction throws an AurenError for a bad format or timestamp, and trimmed is
 * held to the same timestamp rule. Copies and pure restamps must keep pointing at one sample
 * buffer, which the tests confirm by comparing addresses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {
namespace PCMFrameTests {

TEST(PCMFrame, CountsFramesAndDuration) {
    // 960 floats over 2 channels make 480 frames, and 480 / 48000 is 0.01 seconds.
    const PCMFrame frame(std::vector<float>(960), 48000, 2, 0);
    EXPECT_EQ(frame.frameCount(), 480u);
    EXPECT_DOUBLE_EQ(frame.duration(), 0.01);

    const PCMFrame empty(std::vector<float>{}, 16000, 1, 0);
    EXPECT_EQ(empty.frameCount(), 0u);
    EXPECT_EQ(empty.duration(), 0.0);

    const PCMFrame copy = frame;  // copies share the samples
    EXPECT_EQ(&copy.samples(), &frame.samples());
    // The rate only has to be finite and above zero, so even the smallest positive double is
    // accepted.
    EXPECT_NO_THROW(PCMFrame(std::vector<float>(2), std::numeric_limits<double>::denorm_min(), 1, 0));
}

TEST(PCMFrame, RefusesBadFormatsAndTimestamps) {
    struct Case {
        std::size_t samples;
        double rate;
        int channels;
        double start;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The first row fails because 3 samples do not divide into 2 channels; each other row spoils
    // just one of channels, rate or start time.
    const Case cases[] = {{3, 48000, 2, 0},   {4, 48000, 0, 0},         {4, 0, 1, 0},
                          {4, std::nan(""), 1, 0}, {4, -1, 1, 0},      {4, inf, 1, 0},
                          {4, 48000, 1, -0.5}, {4, 48000, 1, inf},     {4, 48000, 1, std::nan("")},
                          {4, 48000, -2, 0}};
    for (const auto& c : cases) {
        try {
            PCMFrame(std::vector<float>(c.samples), c.rate, c.channels, c.start);
            ADD_FAILURE() << c.samples << " " << c.rate << " " << c.channels << " " << c.start;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_STREQ(error.what(), "Invalid PCM frame format or timestamp.");
        }
    }
}

TEST(PCMFrame, TrimmedDropsWholeLeadingFramesOfEveryChannelAndRestamps) {
    // Two channels, frames {1,2} {3,4} {5,6}.
    const PCMFrame frame(std::vector<float>{1, 2, 3, 4, 5, 6}, 48000, 2, 1.0);
    struct Case {
        std::int64_t drop;
        std::vector<float> samples;
    };
    // Drops count frames, not floats: dropping 1 removes the two values {1,2}. Negative drops act
    // as 0, and drops past the 3 frames give an empty result.
    const Case cases[] = {{-1, {1, 2, 3, 4, 5, 6}}, {0, {1, 2, 3, 4, 5, 6}}, {1, {3, 4, 5, 6}},
                          {2, {5, 6}},              {3, {}},                  {99, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        const PCMFrame rest = frame.trimmed(c.drop, 2.5);
        EXPECT_EQ(rest.samples(), c.samples);
        EXPECT_EQ(rest.startTime(), 2.5);
        EXPECT_EQ(rest.channels(), 2);
        EXPECT_EQ(rest.sampleRate(), 48000);
    }
    EXPECT_EQ(&frame.trimmed(0, 3).samples(), &frame.samples());  // a restamp alone copies nothing
    EXPECT_EQ(frame.startTime(), 1.0);
    EXPECT_THROW(frame.trimmed(1, -1), AurenError);
}

}  // namespace PCMFrameTests
}  // namespace auren
