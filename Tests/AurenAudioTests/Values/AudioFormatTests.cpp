/*
 * Checks which rates and channel counts give an AudioFormat, and how a format's sample type and
 * layout determine its planes, sample size, description and equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenAudio/Values/AudioFormat.hpp"

namespace auren {
namespace AudioFormatTests {

TEST(AudioFormat, RefusesRatesAndChannelCountsThatCannotDescribeAudio) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        int channels;
        bool valid;
    };
    // A rate only has to be finite and above zero, so even 0.5 Hz passes. NaN needs its own case
    // because it compares false with everything, and a plain test for `rate <= 0` would let it
    // through. Both factories must give the same answer.
    for (const Case& c : {Case{48000, 1, true}, Case{0.5, 2, true}, Case{0, 1, false}, Case{-48000, 1, false},
                          Case{nan, 1, false}, Case{inf, 1, false}, Case{48000, 0, false},
                          Case{48000, -1, false}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
        EXPECT_EQ(AudioFormat::standard(c.rate, c.channels).has_value(), c.valid);
        EXPECT_EQ(AudioFormat::make(SampleFormat::int16, c.rate, c.channels, true).has_value(), c.valid);
    }
}

TEST(AudioFormat, StandardIsPlanarFloatAndFormatsCompareByEveryField) {
    const auto standard = AudioFormat::standard(44100, 2);
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->isStandard());
    EXPECT_EQ(standard->planeCount(), 2);
    EXPECT_EQ(standard->description(), "2 ch, 44100 Hz, Float32, deinterleaved");
    EXPECT_EQ(*standard, *AudioFormat::make(SampleFormat::float32, 44100, 2, false));
    // Only the layout differs here, and only the rate in the next line; either is enough to make
    // formats unequal.
    EXPECT_NE(*standard, *AudioFormat::make(SampleFormat::float32, 44100, 2, true));
    EXPECT_NE(*standard, *AudioFormat::standard(48000, 2));

    // Interleaved channels share one plane, hence a count of 1 despite two channels. The
    // fractional rate must survive into the description.
    const auto interleaved = AudioFormat::make(SampleFormat::int16, 22050.5, 2, true);
    EXPECT_FALSE(interleaved->isStandard());
    EXPECT_EQ(interleaved->planeCount(), 1);
    EXPECT_EQ(interleaved->bytesPerSample(), 2U);
    EXPECT_EQ(interleaved->description(), "2 ch, 22050.5 Hz, Int16, interleaved");
}

}  // namespace AudioFormatTests
}  // namespace auren
