/*
 * Checks how AnalyzerInputConverter turns PCM buffers into mono float samples at the analyzer's
 * rate, each piece stamped with its time in seconds. The converter carries state from call to
 * call: a buffer that starts where the last one ended continues the same signal, while a gap or a
 * new format closes that run and begins another. Resampling may hold samples back, so the end of a
 * signal is complete only after flush().
 */
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace AnalyzerInputConverterTests {

// A planar float buffer of `frames` frames; channel c holds `value(c, frame)`.
PCMBuffer buffer(double rate, int channels, std::int64_t frames, const std::function<float(int, std::int64_t)>& value) {
    // Both optionals are dereferenced unchecked, so the rate and channel count given must be ones
    // AudioFormat accepts.
    PCMBuffer result = *PCMBuffer::make(*AudioFormat::standard(rate, channels), frames);
    result.setFrameLength(frames);
    for (int channel = 0; channel < channels; ++channel)
        for (std::int64_t frame = 0; frame < frames; ++frame)
            result.floatPlane(channel)[static_cast<std::size_t>(frame)] = value(channel, frame);
    return result;
}

// Counts over all pieces, because a call may return none, one or several of them.
std::size_t sampleCount(const std::vector<AnalyzerInput>& inputs) {
    std::size_t count = 0;
    for (const auto& input : inputs) count += input.samples.size();
    return count;
}

TEST(AnalyzerInputConverter, AtTheAnalyzerRateChannelsAreAveragedAndTimesKept) {
    AnalyzerInputConverter converter(16000);
    // The second argument is the position in frames at the buffer's own rate: 32000 / 16000 gives
    // the start time 2.0. Each sample is the mean of the two channels, (1 + 0) / 2.
    const auto inputs = converter.convert(buffer(16000, 2, 4, [](int c, std::int64_t) { return c == 0 ? 1.0F : 0.0F; }),
                                          32000);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].samples, (std::vector<float>{0.5F, 0.5F, 0.5F, 0.5F}));
    EXPECT_EQ(inputs[0].startTime, 2.0);
    EXPECT_EQ(inputs[0].sampleRate, 16000);
    // Without resampling nothing is held back.
    EXPECT_TRUE(converter.flush().empty());
}

TEST(AnalyzerInputConverter, ResampledBuffersThatFollowOnAreOneSignal) {
    AnalyzerInputConverter converter(16000);
    auto tone = [](int, std::int64_t frame) {
        return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(frame) / 48000));
    };
    std::vector<AnalyzerInput> inputs;
    const std::int64_t start = 48000 * 10;  // 10 s
    for (int block = 0; block < 50; ++block) {
        // Each block is 960 frames, 20 ms, and 50 of them make one second. Adding block * 960 to
        // the frame keeps the sine's phase running across blocks, and the same offset in the
        // position tells the converter that they follow on.
        auto more = converter.convert(buffer(48000, 1, 960, [&](int c, std::int64_t f) { return tone(c, block * 960 + f); }),
                                      start + block * 960);
        inputs.insert(inputs.end(), more.begin(), more.end());
    }
    // Samples still held back come out here; leaving them out could make the total too short.
    auto tail = converter.flush();
    inputs.insert(inputs.end(), tail.begin(), tail.end());

    // One second at 48 kHz is one second at 16 kHz, every block stamped where the one before ended.
    EXPECT_NEAR(static_cast<double>(sampleCount(inputs)), 16000.0, 2.0);
    ASSERT_FALSE(inputs.empty());
    EXPECT_DOUBLE_EQ(inputs.front().startTime, 10.0);
    for (std::size_t index = 1; index < inputs.size(); ++index)
        EXPECT_DOUBLE_EQ(inputs[index].startTime,
                         inputs[index - 1].startTime + static_cast<double>(inputs[index - 1].samples.size()) / 16000);
}

TEST(AnalyzerInputConverter, AGapOrAnotherFormatStartsANewRunAtItsOwnTime) {
    AnalyzerInputConverter converter(16000);
    auto ones = [](int, std::int64_t) { return 1.0F; };
    auto first = converter.convert(buffer(48000, 1, 4800, ones), 0);
    // The first buffer ends at frame 4800, so a position of 48000 leaves a gap of 0.9 s.
    auto afterGap = converter.convert(buffer(48000, 1, 4800, ones), 48000);  // 1 s, not 0.1 s
    // Everything of the first run comes before the second run's audio.
    const double firstRunEnd = 4800.0 / 48000;
    std::size_t firstRun = sampleCount(first);
    std::vector<AnalyzerInput> secondRun;
    for (const auto& input : afterGap) {
        // The call after the gap may first return the rest of the first run. That run ends at 0.1
        // s and the second begins at 1.0 s, so 0.5 s separates them clearly.
        if (input.startTime < 0.5) {
            firstRun += input.samples.size();
        } else {
            secondRun.push_back(input);
        }
    }
    EXPECT_NEAR(static_cast<double>(firstRun), firstRunEnd * 16000, 2.0);
    auto tail = converter.flush();
    secondRun.insert(secondRun.end(), tail.begin(), tail.end());
    ASSERT_FALSE(secondRun.empty());
    EXPECT_DOUBLE_EQ(secondRun.front().startTime, 1.0);
    EXPECT_NEAR(static_cast<double>(sampleCount(secondRun)), 1600.0, 2.0);

    // The flush above has emptied the second run, so this call returns the new buffer alone. The
    // position now counts frames at 16 kHz, which makes it 3.0 s.
    const auto other = converter.convert(buffer(16000, 1, 160, ones), 16000 * 3);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_DOUBLE_EQ(other[0].startTime, 3.0);
}

TEST(AnalyzerInputConverter, RefusesBuffersWithoutFloatSamples) {
    AnalyzerInputConverter converter(16000);
    // The rate already matches the analyzer's, so the integer sample format is what gets the
    // buffer refused.
    PCMBuffer integers = *PCMBuffer::make(*AudioFormat::make(SampleFormat::int16, 16000, 1, true), 10);
    integers.setFrameLength(10);
    try {
        converter.convert(integers, 0);
        FAIL() << "converted integer samples";
    } catch (const AurenError& error) {
        EXPECT_STREQ(error.what(), "Unsupported PCM frame format.");
    }
}

}  // namespace AnalyzerInputConverterTests
}  // namespace auren
