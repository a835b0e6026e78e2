/*
 * Checks how a reading rate becomes a speed factor, and that factor undoes ReadingSpeed::rate: a
 * speed turned into a rate and back comes out as it went in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "AurenSynthesis/NaturalSpeech/NaturalSpeechSpeed.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {
namespace NaturalSpeechSpeedTests {

TEST(NaturalSpeechSpeed, FactorOfARate) {
    struct Row {
        std::optional<float> rate;
        double factor;
    };
    // The slope changes at 0.5: 0.42 gives 1 - 0.08 * 2.5 = 0.8, while 0.6 gives 1 + 0.1 * 4 =
    // 1.4. Results stop at 0.5 and 2.0, and a missing, NaN or infinite rate gives 1.
    for (const Row& row : {Row{std::nullopt, 1.0}, Row{0.5f, 1.0}, Row{0.42f, 0.8}, Row{0.6f, 1.4},
                           Row{0.46f, 0.9000000372528969}, Row{0.0f, 0.5}, Row{1.0f, 2.0},
                           Row{std::numeric_limits<float>::quiet_NaN(), 1.0},
                           Row{std::numeric_limits<float>::infinity(), 1.0},
                           Row{-std::numeric_limits<float>::infinity(), 1.0}, Row{-3.0f, 0.5}, Row{7.0f, 2.0}}) {
        EXPECT_EQ(NaturalSpeechSpeed::factor(row.rate), row.factor) << (row.rate ? *row.rate : -1.0f);
    }
    EXPECT_NEAR(NaturalSpeechSpeed::factor(0.55f), 1.2, 1e-12);
}

TEST(NaturalSpeechSpeed, EveryReadingSpeedComesBackAsItsFactor) {
    for (const double speed : {0.8, 1.0, 1.4}) {
        EXPECT_EQ(NaturalSpeechSpeed::factor(ReadingSpeed::rate(speed)), speed) << speed;
    }
    // The rate passes through a float, so the steps in between are held to a tolerance.
    for (int step = 0; step <= 6; ++step) {
        const double speed = 0.8 + 0.1 * step;
        const double factor = NaturalSpeechSpeed::factor(ReadingSpeed::rate(speed));
        EXPECT_TRUE(NaturalSpeechSpeed::range.contains(factor));
        EXPECT_NEAR(factor, speed, 1e-6) << speed;
    }
}

}  // namespace NaturalSpeechSpeedTests
}  // namespace auren
