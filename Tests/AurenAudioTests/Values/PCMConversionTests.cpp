/*
 * Checks the two directions between PCMBuffer and PCMFrame. copy() reads a buffer of any of the
 * tested sample types and layouts into interleaved floats, and makeBuffer() spreads such a frame
 * over one float plane for each channel. The buffer carries no start time, so the caller hands it
 * to copy(), and the frame decides whether it is valid.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AurenAudio/Values/PCMConversion.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace PCMConversionTests {

TEST(PCMConversion, CopiesIntegerSamplesAsFullScaleFloatsInFrameOrder) {
    auto planar16 = PCMBuffer::make(*AudioFormat::make(SampleFormat::int16, 48000, 2, false), 4);
    // The length is below the capacity of 4, so samples can be written behind it that must not
    // appear in the copy.
    planar16->setFrameLength(2);
    planar16->int16Plane(0)[0] = 16384;
    planar16->int16Plane(0)[1] = -32768;
    planar16->int16Plane(1)[0] = 8192;
    planar16->int16Plane(1)[1] = 32767;
    planar16->int16Plane(0)[2] = 1;  // beyond the length: not copied
    const PCMFrame a = PCMConversion::copy(*planar16, 1.5);
    // The result goes frame by frame: both channels of the first frame, then both of the second.
    // 16384 / 32768 gives 0.5 and -32768 gives exactly -1, while 32767 stays just under 1.
    EXPECT_EQ(a.samples(), (std::vector<float>{0.5F, 0.25F, -1.0F, 32767.0F / 32768.0F}));
    EXPECT_EQ(a.channels(), 2);
    EXPECT_EQ(a.sampleRate(), 48000);
    EXPECT_EQ(a.startTime(), 1.5);

    auto interleaved32 = PCMBuffer::make(*AudioFormat::make(SampleFormat::int32, 44100, 2, true), 2);
    interleaved32->setFrameLength(2);
    // 32-bit samples are divided by 2^31: 2^30 gives 0.5 and the smallest value gives -1.
    const std::vector<std::int32_t> values{1 << 30, -(1 << 30), 0, INT32_MIN};
    std::copy(values.begin(), values.end(), interleaved32->int32Plane(0).begin());
    EXPECT_EQ(PCMConversion::copy(*interleaved32, 0).samples(), (std::vector<float>{0.5F, -0.5F, 0.0F, -1.0F}));

    auto interleavedFloat = PCMBuffer::make(*AudioFormat::make(SampleFormat::float32, 8000, 1, true), 3);
    interleavedFloat->setFrameLength(3);
    interleavedFloat->floatPlane(0)[1] = 2.5F;  // floats pass as they are, even beyond full scale
    EXPECT_EQ(PCMConversion::copy(*interleavedFloat, 0).samples(), (std::vector<float>{0.0F, 2.5F, 0.0F}));
}

TEST(PCMConversion, MakeBufferSpreadsChannelsIntoPlanesAndCopyTurnsItBack) {
    const PCMFrame frame({0.1F, -0.1F, 0.2F, -0.2F, 0.3F, -0.3F}, 44100, 2, 7.25);
    const PCMBuffer buffer = PCMConversion::makeBuffer(frame);
    EXPECT_TRUE(buffer.format().isStandard());
    // Six samples in two channels make three frames, and the buffer is both sized and filled to
    // that.
    EXPECT_EQ(buffer.frameCapacity(), 3);
    EXPECT_EQ(buffer.frameLength(), 3);
    EXPECT_EQ(std::vector<float>(buffer.floatPlane(0).begin(), buffer.floatPlane(0).end()),
              (std::vector<float>{0.1F, 0.2F, 0.3F}));
    EXPECT_EQ(std::vector<float>(buffer.floatPlane(1).begin(), buffer.floatPlane(1).end()),
              (std::vector<float>{-0.1F, -0.2F, -0.3F}));

    const PCMFrame back = PCMConversion::copy(buffer, frame.startTime());
    // Floats are only moved, never scaled, so the round trip can be compared exactly.
    EXPECT_EQ(back.samples(), frame.samples());
    EXPECT_EQ(back.sampleRate(), 44100);

    // A frame without samples gives a buffer of length 0, which copies back to no samples.
    const PCMBuffer empty = PCMConversion::makeBuffer(PCMFrame(std::vector<float>{}, 48000, 2, 0));
    EXPECT_EQ(empty.frameLength(), 0);
    EXPECT_TRUE(PCMConversion::copy(empty, 0).samples().empty());
}

TEST(PCMConversion, AnInvalidStartTimeIsRefusedByTheFrame) {
    // The buffer's format is valid, so the start time of -1 is what causes the refusal.
    auto buffer = PCMBuffer::make(*AudioFormat::standard(48000, 1), 1);
    try {
        (void)PCMConversion::copy(*buffer, -1);
        FAIL() << "expected an error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "Invalid PCM frame format or timestamp.");
    }
}

}  // namespace PCMConversionTests
}  // namespace auren
