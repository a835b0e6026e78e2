#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperWordPauses.hpp"

namespace auren {
namespace WhisperWordPausesTests {

using WhisperWordPauses::Pause;

constexpr float rate = 16000.0F;

// `seconds` of a 200 Hz tone at `amplitude` appended to `samples`.
void tone(std::vector<float>& samples, float seconds, float amplitude) {
    const auto count = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < count; ++i)
        samples.push_back(amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 200.0 * static_cast<double>(i) / rate)));
}

// `seconds` of white noise of standard deviation `level` appended.
void noise(std::vector<float>& samples, float seconds, float level, std::mt19937& random) {
    std::normal_distribution<float> value(0.0F, level);
    for (auto count = static_cast<std::size_t>(seconds * rate); count > 0; --count) samples.push_back(value(random));
}

void expectPauses(const std::vector<Pause>& found, const std::vector<Pause>& expected, const std::string& name) {
    ASSERT_EQ(found.size(), expected.size()) << name;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i].start, expected[i].start, 0.011) << name << " pause " << i;
        EXPECT_NEAR(found[i].end, expected[i].end, 0.011) << name << " pause " << i;
    }
}

// Loud stretches at -14 dB; what lies between them is a pause when it is
// 35 dB quieter than they are and lasts a quarter of a second.
TEST(WhisperWordPauses, PausesAreLongEnoughStretchesWellBelowTheLoudFrames) {
    std::mt19937 random(3);
    std::vector<float> silent;
    tone(silent, 1.0F, 0.3F);
    silent.insert(silent.end(), static_cast<std::size_t>(2.0F * rate), 0.0F);
    tone(silent, 1.0F, 0.3F);
    expectPauses(WhisperWordPauses::pauses(silent), {{1.0F, 3.0F}}, "digital silence between");

    std::vector<float> room;
    noise(room, 0.5F, 0.001F, random);  // -60 dB: quiet beside the tones
    tone(room, 1.0F, 0.3F);
    noise(room, 0.2F, 0.001F, random);  // too short to be a pause
    tone(room, 1.0F, 0.3F);
    noise(room, 1.5F, 0.001F, random);
    expectPauses(WhisperWordPauses::pauses(room), {{0.0F, 0.5F}, {2.7F, 4.2F}}, "room noise at -60 dB");

    std::vector<float> soft;
    tone(soft, 1.0F, 0.3F);
    tone(soft, 1.0F, 0.02F);  // -37 dB: a soft speaker, 23 dB below, is no pause
    tone(soft, 1.0F, 0.3F);
    expectPauses(WhisperWordPauses::pauses(soft), {}, "a soft stretch");

    std::vector<float> noisy;
    noise(noisy, 3.0F, 0.05F, random);  // noise all through: nothing stands out as quiet
    expectPauses(WhisperWordPauses::pauses(noisy), {}, "noise only");

    expectPauses(WhisperWordPauses::pauses(std::vector<float>(static_cast<std::size_t>(rate), 0.0F)), {{0.0F, 1.0F}},
                 "silence only");
    expectPauses(WhisperWordPauses::pauses({}), {}, "no samples");
}

WhisperTimedWord word(const std::string& text, float start, float end) { return {text, {1}, start, end, 0.9F}; }

TEST(WhisperWordPauses, WordsAreMovedOutOfThePausesTheirTimesRunInto) {
    // Pauses at 2-4 s and 6-7 s.
    const std::vector<Pause> pauses{{2.0F, 4.0F}, {6.0F, 7.0F}};
    struct MoveCase {
        const char* name;
        float start;
        float end;
        float movedStart;
        float movedEnd;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<MoveCase> cases = {
        {"outside every pause", 1.0F, 1.8F, 1.0F, 1.8F},
        {"ends in a pause", 1.5F, 3.0F, 1.5F, 2.0F},
        {"starts in a pause", 3.5F, 4.5F, 4.0F, 4.5F},
        {"a pause inside, more said before it", 1.0F, 4.5F, 1.0F, 2.0F},
        {"a pause inside, more said after it", 1.8F, 5.0F, 4.0F, 5.0F},
        {"a pause inside, as much either side", 1.5F, 4.5F, 1.5F, 2.0F},
        {"starts in one pause and ends in the next", 3.0F, 6.5F, 4.0F, 6.0F},
        {"wholly in a pause, nearer its start", 2.2F, 2.5F, 2.0F, 2.0F},
        {"wholly in a pause, nearer its end", 2.0F, 3.8F, 4.0F, 4.0F},
        {"touching a pause's edges", 4.0F, 6.0F, 4.0F, 6.0F},
        {"reversed times stay", 3.0F, 2.5F, 3.0F, 2.5F},
        {"times that are not numbers stay", nan, 3.0F, nan, 3.0F},
    };
    for (const MoveCase& c : cases) {
        const WhisperResults moved =
            WhisperWordPauses::outsidePauses({{"x", c.start, c.end, {word(" x", c.start, c.end)}}}, pauses);
        ASSERT_EQ(moved.size(), 1U);
        ASSERT_EQ(moved[0].words.size(), 1U);
        const WhisperTimedWord& result = moved[0].words[0];
        if (std::isnan(c.movedStart)) {
            EXPECT_TRUE(std::isnan(result.start)) << c.name;
        } else {
            EXPECT_FLOAT_EQ(result.start, c.movedStart) << c.name;
        }
        EXPECT_FLOAT_EQ(result.end, c.movedEnd) << c.name;
        EXPECT_EQ(result.text, " x") << c.name;
    }
}

// A segment runs from its first word's start to its last word's end; one
// without words, or without a word it can measure, keeps its own times.
TEST(WhisperWordPauses, ASegmentRunsOverItsMovedWords) {
    const std::vector<Pause> pauses{{0.0F, 1.0F}, {3.0F, 5.0F}};
    const WhisperResults moved = WhisperWordPauses::outsidePauses(
        {{" Hello there.", 0.0F, 5.0F, {word(" Hello", 0.0F, 1.6F), word(" there.", 1.6F, 4.2F)}},
         {" [music]", 3.5F, 4.5F, {}},
         {" Odd.", 3.5F, 4.5F, {word(" Odd.", 4.5F, 3.5F)}}},
        pauses);
    ASSERT_EQ(moved.size(), 3U);
    EXPECT_FLOAT_EQ(moved[0].start, 1.0F);
    EXPECT_FLOAT_EQ(moved[0].end, 3.0F);
    EXPECT_FLOAT_EQ(moved[0].words[0].start, 1.0F);
    EXPECT_FLOAT_EQ(moved[0].words[1].end, 3.0F);
    EXPECT_FLOAT_EQ(moved[1].start, 3.5F);
    EXPECT_FLOAT_EQ(moved[1].end, 4.5F);
    EXPECT_FLOAT_EQ(moved[2].start, 3.5F);
    EXPECT_FLOAT_EQ(moved[2].end, 4.5F);
}

}  // namespace WhisperWordPausesTests
}  // namespace auren
