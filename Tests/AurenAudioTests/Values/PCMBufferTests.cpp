/*
 * Checks that a PCMBuffer lays out its zeroed planes as the format says, and that its length can
 * never be set beyond its capacity.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AurenAudio/Values/PCMBuffer.hpp"

namespace auren {
namespace PCMBufferTests {

TEST(PCMBuffer, PlanesFollowTheFormatAndStartZeroed) {
    auto planar = PCMBuffer::make(*AudioFormat::standard(48000, 2), 4);
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->frameLength(), 0);
    EXPECT_EQ(planar->floatPlane(0).size(), 4U);
    EXPECT_EQ(planar->floatPlane(1).size(), 4U);
    // A plane that does not exist, or one asked for as the wrong sample type, is an empty span and
    // not an error.
    EXPECT_TRUE(planar->floatPlane(2).empty());
    EXPECT_TRUE(planar->int16Plane(0).empty());
    planar->floatPlane(1)[3] = 0.5F;
    EXPECT_EQ(planar->floatPlane(0)[3], 0.0F);  // planes do not overlap

    auto interleaved = PCMBuffer::make(*AudioFormat::make(SampleFormat::int32, 48000, 3, true), 5);
    ASSERT_TRUE(interleaved);
    // One plane holds all channels: 5 frames * 3 channels = 15 samples.
    EXPECT_EQ(interleaved->int32Plane(0).size(), 15U);
    EXPECT_TRUE(interleaved->int32Plane(1).empty());
    EXPECT_TRUE(interleaved->floatPlane(0).empty());
}

TEST(PCMBuffer, LengthStaysWithinCapacityAndImpossibleSizesGiveNothing) {
    auto buffer = PCMBuffer::make(*AudioFormat::standard(16000, 1), 8);
    buffer->setFrameLength(8);
    EXPECT_EQ(buffer->frameLength(), 8);
    // A refused length throws and leaves the earlier one in place, as the check after it shows.
    EXPECT_THROW(buffer->setFrameLength(9), std::out_of_range);
    EXPECT_THROW(buffer->setFrameLength(-1), std::out_of_range);
    EXPECT_EQ(buffer->frameLength(), 8);

    EXPECT_FALSE(PCMBuffer::make(*AudioFormat::standard(16000, 1), -1));
    // 2^30 channels * 2^40 frames is 2^70 samples, more than 64 bits can count, so the size must
    // be rejected before it wraps to something small. A capacity of 0 is valid.
    EXPECT_FALSE(PCMBuffer::make(*AudioFormat::standard(16000, 1 << 30), std::int64_t{1} << 40));
    EXPECT_TRUE(PCMBuffer::make(*AudioFormat::standard(16000, 1), 0));
}

}  // namespace PCMBufferTests
}  // namespace auren
