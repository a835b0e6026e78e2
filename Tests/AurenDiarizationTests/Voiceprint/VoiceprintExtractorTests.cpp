#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "Support/Voiceprint/VoiceprintExtractor.hpp"

namespace auren {
namespace VoiceprintExtractorTests {

// 0.3 s of 16 kHz sound: two tones with their amplitudes rising, and a
// little noise from a fixed generator.
std::vector<float> twoTones(double low, double high) {
    std::vector<float> samples(4800);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525U + 1013904223U;
        const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.01;
        const double t = static_cast<double>(i) / 16000.0;
        const double rise = 0.2 + static_cast<double>(i) / static_cast<double>(samples.size());
        samples[i] = static_cast<float>(0.3 * rise * std::sin(2.0 * std::numbers::pi * low * t) +
                                        0.1 * std::sin(2.0 * std::numbers::pi * high * t) + noise);
    }
    return samples;
}

// The voiceprints and one frame's cepstrum are those the extractor has
// always given (to 1e-4): stored voiceprints and the clustering's
// thresholds were made with them.
TEST(VoiceprintExtractor, GivesTheVoiceprintsItAlwaysHas) {
    struct Case {
        const char* name;
        double low;
        double high;
        std::vector<double> voiceprintHead;  // its first 8 values
        std::vector<double> cepstrumHead;    // the first frame's first 8 coefficients
    };
    const std::vector<Case> cases = {
        {"low voice", 140.0, 2300.0,
         {-7.853475, 1.203342, 9.221725, 8.545973, -0.767714, 3.478861, 7.183161, -0.765960},
         {-10.509421, -0.365387, 8.416293, 7.367562, -0.951754, 3.046031, 6.491522, -0.531591}},
        {"high voice", 260.0, 3900.0,
         {-9.696964, 6.001059, 5.722791, -3.175884, 2.768520, -4.242837, -6.044879, -1.087258},
         {-12.104195, 4.890996, 5.364424, -3.351080, 3.259925, -3.538844, -5.680431, -0.469978}},
    };
    const VoiceprintExtractor extractor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = twoTones(c.low, c.high);
        const std::vector<float> print = extractor.voiceprint(samples);
        ASSERT_EQ(print.size(), VoiceprintExtractor::dimension);
        double energy = 0;
        const std::vector<double> cepstrum =
            extractor.cepstrum(std::span<const float>(samples).first(VoiceprintExtractor::frameSamples), energy);
        ASSERT_EQ(cepstrum.size(), VoiceprintExtractor::coefficients);
        for (std::size_t i = 0; i < c.voiceprintHead.size(); ++i)
            EXPECT_NEAR(print[i], c.voiceprintHead[i], 1e-4) << "voiceprint value " << i;
        for (std::size_t i = 0; i < c.cepstrumHead.size(); ++i)
            EXPECT_NEAR(cepstrum[i], c.cepstrumHead[i], 1e-4) << "coefficient " << i;
    }
}

}  // namespace VoiceprintExtractorTests
}  // namespace auren
