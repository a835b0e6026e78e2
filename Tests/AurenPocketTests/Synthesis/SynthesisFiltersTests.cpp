/*
 * Compares the single-precision filters with plain double-precision versions of the same formulas,
 * then measures their gain on sines and their handling of very short buffers. The references
 * assume 24000 samples per second. The combined filter is checked as the high-pass followed by the
 * shelf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "AurenPocket/Synthesis/SynthesisFilters.hpp"

namespace auren {
namespace SynthesisFiltersTests {

// The RC high-pass in double precision, written as the difference of the
// input and a low-passed copy: y[n] = a (y[n-1] + x[n] - x[n-1]).
std::vector<double> referenceHighPass(const std::vector<double>& input) {
    // Starting from a copy keeps the first sample as it is, since the loop begins at the second.
    std::vector<double> output = input;
    if (input.size() < 2) return output;
    // Time constant for a cutoff of 80 Hz, about 0.00199 s. With a sample step of 1/24000 s this
    // makes `a` about 0.979.
    const double rc = 1.0 / (2.0 * std::numbers::pi * 80.0);
    const double a = rc / (rc + 1.0 / 24000.0);
    // Starts at zero and not at input[0], so a constant input falls to zero at once: {0.5, 0.5}
    // becomes {0.5, 0}.
    double previous = 0.0;
    for (std::size_t n = 1; n < input.size(); ++n) {
        previous = a * (previous + input[n] - input[n - 1]);
        output[n] = previous;
    }
    return output;
}

// The cookbook high shelf (slope 1, -3 dB at 6 kHz) in double precision,
// direct form I.
std::vector<double> referenceShelf(const std::vector<double>& input) {
    if (input.size() < 3) return input;
    // The divisor is 40 because the shelf's gain is the square of `a`: `a` is about 0.841, and its
    // square 0.708 is -3 dB.
    const double a = std::pow(10.0, -3.0 / 40.0);
    const double w = 2.0 * std::numbers::pi * 6000.0 / 24000.0;
    // At slope 1 the product under the root is zero, leaving sin(w) / 2 * sqrt(2). Here w is a
    // quarter turn, so alpha is about 0.707.
    const double alpha = std::sin(w) / 2.0 * std::sqrt((a + 1.0 / a) * (1.0 / 1.0 - 1.0) + 2.0);
    const double c = std::cos(w);
    const double s = 2.0 * std::sqrt(a) * alpha;
    const double b[3] = {a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                         a * ((a + 1) + (a - 1) * c - s)};
    const double d[3] = {(a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s};
    std::vector<double> output(input.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
        // Samples before the start count as zero, so the first two outputs leave out the terms
        // they lack. Dividing by d[0] at the end normalizes the whole sum.
        double y = b[0] * input[n];
        if (n >= 1) y += b[1] * input[n - 1] - d[1] * output[n - 1];
        if (n >= 2) y += b[2] * input[n - 2] - d[2] * output[n - 2];
        output[n] = y / d[0];
    }
    return output;
}

std::vector<double> testSignal(std::size_t count) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::vector<double> signal(count);
    for (std::size_t n = 0; n < count; ++n) {
        // A constant offset and a 50 Hz tone exercise the high-pass, a 7 kHz tone the shelf, and
        // the noise the range between.
        signal[n] = 0.2 + 0.4 * std::sin(2 * std::numbers::pi * 50.0 * n / 24000.0) +
                    0.2 * std::sin(2 * std::numbers::pi * 7000.0 * n / 24000.0) + noise(random);
    }
    return signal;
}

void expectNear(const std::vector<float>& actual, const std::vector<double>& expected) {
    // Stops here on a size mismatch, before the loop could read past the shorter buffer.
    ASSERT_EQ(actual.size(), expected.size());
    double worst = 0.0;
    for (std::size_t n = 0; n < actual.size(); ++n) worst = std::max(worst, std::abs(actual[n] - expected[n]));
    EXPECT_LT(worst, 2e-5);
}

TEST(SynthesisFilters, MatchTheDoublePrecisionReference) {
    const std::vector<double> signal = testSignal(24000);
    const std::vector<float> input(signal.begin(), signal.end());

    std::vector<float> highPassed = input;
    SynthesisFilters::removeRumble(highPassed);
    // The reference takes the float input widened back to double, not `signal`, so rounding the
    // input does not count as filter error.
    expectNear(highPassed, referenceHighPass(std::vector<double>(input.begin(), input.end())));

    std::vector<float> shelved = input;
    SynthesisFilters::deEss(shelved);
    expectNear(shelved, referenceShelf(std::vector<double>(input.begin(), input.end())));

    std::vector<float> both = input;
    SynthesisFilters::apply(both);
    expectNear(both, referenceShelf(referenceHighPass(std::vector<double>(input.begin(), input.end()))));
}

// The gain a filter settles to on a sine of that frequency.
double settledGain(void (*filter)(std::span<float>), double frequency) {
    std::vector<float> samples(24000);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<float>(std::sin(2 * std::numbers::pi * frequency * n / 24000.0));
    }
    filter(samples);
    double peak = 0.0;
    // Skips the first 12000 samples, where the filter is still settling. The input sine has
    // amplitude 1, so the remaining peak is the gain itself.
    for (std::size_t n = samples.size() / 2; n < samples.size(); ++n) peak = std::max(peak, std::abs(double(samples[n])));
    return peak;
}

TEST(SynthesisFilters, CutRumbleAndLowerTheHighsByThreeDecibels) {
    // A first-order 80 Hz high-pass leaves about 0.12 of a 10 Hz tone, well below the limit.
    EXPECT_LT(settledGain(SynthesisFilters::removeRumble, 10.0), 0.2);
    EXPECT_NEAR(settledGain(SynthesisFilters::removeRumble, 1000.0), 1.0, 0.03);
    EXPECT_NEAR(settledGain(SynthesisFilters::deEss, 200.0), 1.0, 0.01);
    EXPECT_NEAR(20 * std::log10(settledGain(SynthesisFilters::deEss, 11000.0)), -3.0, 0.1);
}

TEST(SynthesisFilters, LeaveShortBuffersAsTheyAre) {
    for (const std::vector<float>& buffer : {std::vector<float>{}, std::vector<float>{0.5f}}) {
        std::vector<float> samples = buffer;
        SynthesisFilters::removeRumble(samples);
        EXPECT_EQ(samples, buffer);
    }
    // The shelf looks two samples back and leaves buffers of up to two samples alone, one more
    // than the high-pass does; hence the longer list.
    for (const std::vector<float>& buffer : {std::vector<float>{}, std::vector<float>{0.5f}, std::vector<float>{0.5f, -0.25f}}) {
        std::vector<float> samples = buffer;
        SynthesisFilters::deEss(samples);
        EXPECT_EQ(samples, buffer);
    }
    // The high-pass keeps a first sample as it is.
    std::vector<float> two{0.5f, 0.5f};
    SynthesisFilters::removeRumble(two);
    EXPECT_EQ(two[0], 0.5f);
    EXPECT_EQ(two[1], 0.0f);
}

}  // namespace SynthesisFiltersTests
}  // namespace auren
