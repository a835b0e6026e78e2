/*
 * Checks that the resampler treats a stream handed over in pieces as one signal. Blocks go through
 * process(), which adds what is ready to the output, and finish() delivers the rest and resets the
 * object for a new stream. Sine tones serve as input because length, level and position in time
 * can all be worked out for the new rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "AurenAudio/Values/StreamingResampler.hpp"

namespace auren {
namespace StreamingResamplerTests {

// The second channel is the first one negated, so mixed-up or merged channels would change the
// result. The amplitude is 0.5.
std::vector<float> sine(double frequency, double rate, std::size_t frames, int channels = 1) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = c == 0 ? value : -value;
    }
    return samples;
}

// Positions count samples, not frames, so each step is a multiple of the channel count and no
// frame is split. The last block may be shorter. finish() is called once, after all blocks, or the
// end of the signal would be missing.
std::vector<float> resampleInBlocks(StreamingResampler& resampler, const std::vector<float>& input,
                                    std::size_t blockFrames) {
    std::vector<float> output;
    const auto channels = static_cast<std::size_t>(resampler.channels());
    for (std::size_t at = 0; at < input.size(); at += blockFrames * channels) {
        const std::size_t count = std::min(blockFrames * channels, input.size() - at);
        resampler.process(std::span<const float>(input).subspan(at, count), output);
    }
    resampler.finish(output);
    return output;
}

TEST(StreamingResampler, RefusesRatesThatAreNotPositiveAndFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(StreamingResampler::make(0, 48000, 1));
    EXPECT_FALSE(StreamingResampler::make(44100, -1, 1));
    EXPECT_FALSE(StreamingResampler::make(nan, 48000, 1));
    EXPECT_FALSE(StreamingResampler::make(44100, std::numeric_limits<double>::infinity(), 1));
    EXPECT_FALSE(StreamingResampler::make(44100, 48000, 0));
    EXPECT_TRUE(StreamingResampler::make(44100, 48000, 1));
    // Ratios the library stalls on are refused; the extremes of real devices pass.
    EXPECT_FALSE(StreamingResampler::make(1e300, 48000, 1));
    // A ratio of 480 is refused in both directions, while 187.5 Hz to 48000 Hz, a ratio of 256,
    // still passes.
    EXPECT_FALSE(StreamingResampler::make(100, 48000, 1));
    EXPECT_FALSE(StreamingResampler::make(48000, 100, 1));
    EXPECT_TRUE(StreamingResampler::make(187.5, 48000, 1));
    EXPECT_TRUE(StreamingResampler::make(768000, 16000, 2));
}

// Block boundaries must not show: any split of the input gives the same
// stream, which has the length of the input at the new rate and keeps the
// tone's level.
TEST(StreamingResampler, BlocksAreResampledAsOneContinuousSignal) {
    const std::vector<float> input = sine(1000, 44100, 44100);
    std::vector<float> whole;
    for (std::size_t block : {std::size_t{44100}, std::size_t{4410}, std::size_t{441}, std::size_t{7}}) {
        SCOPED_TRACE(block);
        auto resampler = StreamingResampler::make(44100, 48000, 1);
        const std::vector<float> output = resampleInBlocks(*resampler, input, block);
        EXPECT_NEAR(static_cast<double>(output.size()), 48000, 1);
        // The first pass takes the whole second as one block and becomes the reference for the
        // smaller ones, down to 6300 blocks of 7 frames.
        if (whole.empty()) {
            whole = output;
            continue;
        }
        ASSERT_EQ(output.size(), whole.size());
        for (std::size_t i = 0; i < output.size(); ++i) ASSERT_NEAR(output[i], whole[i], 1e-6) << "sample " << i;
    }
    double energy = 0;
    // A tenth of a second is left out at both ends, where the silence around the signal affects
    // the filter. A sine of amplitude 0.5 has an RMS level of 0.5 / sqrt(2), about 0.354.
    for (std::size_t i = 4800; i < 43200; ++i) energy += static_cast<double>(whole[i]) * whole[i];
    EXPECT_NEAR(std::sqrt(energy / (43200 - 4800)), 0.5 / std::numbers::sqrt2, 0.005);
    // The tone lines up with a 1 kHz sine at 48 kHz in the middle of the stream.
    const std::vector<float> expected = sine(1000, 48000, 48000);
    double difference = 0;
    // This also rules out a delay: the tone changes by up to 0.5 * 2 * pi * 1000 / 48000, about
    // 0.065, from one sample to the next, so a shift of a single sample would exceed the bound.
    for (std::size_t i = 4800; i < 43200; ++i) difference = std::max(difference, std::abs(static_cast<double>(whole[i] - expected[i])));
    EXPECT_LT(difference, 0.01);
}

TEST(StreamingResampler, HoldsInputBackUntilFinishAndStartsAfreshAfterIt) {
    auto resampler = StreamingResampler::make(48000, 16000, 2);
    const std::vector<float> input = sine(440, 48000, 4800, 2);
    std::vector<float> first;
    resampler->process(input, first);
    std::vector<float> tail;
    resampler->finish(tail);
    // The tail goes into its own vector to show that process() had not yet delivered everything.
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ((first.size() + tail.size()) % 2, 0U);
    // 4800 frames at 48000 Hz last as long as 1600 at 16000 Hz. The sizes count samples of two
    // channels, hence the division by 2 and the check for whole frames.
    EXPECT_NEAR(static_cast<double>(first.size() + tail.size()) / 2, 1600, 1);

    // After finish() the same object behaves like a new one.
    std::vector<float> again;
    resampler->process(input, again);
    resampler->finish(again);
    auto fresh = StreamingResampler::make(48000, 16000, 2);
    std::vector<float> reference;
    fresh->process(input, reference);
    fresh->finish(reference);
    // The comparison is exact: any state left over from the first stream would show. Below, the
    // first run's two parts joined together must match as well.
    EXPECT_EQ(again, reference);
    first.insert(first.end(), tail.begin(), tail.end());
    EXPECT_EQ(first, reference);
}

}  // namespace StreamingResamplerTests
}  // namespace auren
