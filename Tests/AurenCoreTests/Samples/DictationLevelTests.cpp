/*
 * Checks the loudness value for dictation, which turns the RMS of the samples into decibels and
 * maps that range linearly onto 0 to 1, clamped at both ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "AurenCore/Samples/DictationLevel.hpp"

namespace auren {
namespace DictationLevelTests {

// A 440 Hz sine of the amplitude, one tenth of a second at 16 kHz.
std::vector<float> sine(float amplitude) {
    // 1600 samples hold exactly 44 periods, so the RMS is the amplitude divided by the square root
    // of 2.
    std::vector<float> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000.0));
    return samples;
}

TEST(DictationLevel, MapsMinus55To0AndMinus15To1DecibelsOfFullScale) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> samples;
        double expected;
    };
    // The level is (dB + 55) / 40. A sample of 0.1 is -20 dB, giving 35 / 40 = 0.875. One
    // non-finite sample makes the whole result 0, even among loud ones.
    const Case cases[] = {
        {"no samples", {}, 0},
        {"silence", std::vector<float>(480, 0.0F), 0},
        {"negative zeros", {-0.0F, -0.0F}, 0},
        {"full-scale square, 0 dB", {1, -1, 1, -1, 1, -1}, 1},
        {"above full scale", {2.0F}, 1},
        {"one sample of 0.1, -20 dB", {0.1F}, 0.875},
        {"-40 dB", {0.01F, -0.01F}, 0.375},
        {"below -55 dB", {0.0001F}, 0},
        {"sine of 0.01, about -43 dB", sine(0.01F), 0.2997},
        {"an infinite sample", {0.5F, inf, 0.5F}, 0},
        {"a negative infinite sample", {-inf}, 0},
        {"a not-a-number sample", {0.5F, nan}, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(DictationLevel::level(c.samples), c.expected, 1e-3) << c.name;
}

}  // namespace DictationLevelTests
}  // namespace auren
