#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace auren {
namespace EchoAnalysisClassificationTests {

using Class = AcousticEchoMask::FrameClass;

// A quiet microphone (1e-4) and call (1e-6) without echo over one
// 30-second chunk, with frames set as a case needs.
struct Powers {
    EchoAnalysis::FramePowers p;

    explicit Powers(std::size_t frames) {
        p.microphonePower.assign(frames, 1e-4f);
        p.echoPower.assign(frames, 0.0f);
        p.residualPower.assign(frames, 1e-4f);
        p.systemPower.assign(frames, 1e-6f);
    }
    // Loud frames first … last: the microphone at 0.1, its residual `residualDB`
    // below it, the echo `echoDB` below it (none when absent), the call loud.
    Powers& loud(std::size_t first, std::size_t last, double residualDB, std::optional<double> echoDB) {
        for (std::size_t i = first; i <= last; ++i) {
            p.microphonePower[i] = 0.1f;
            p.residualPower[i] = static_cast<float>(0.1 * std::pow(10, residualDB / 10));
            p.echoPower[i] = echoDB ? static_cast<float>(0.1 * std::pow(10, *echoDB / 10)) : 0.0f;
            p.systemPower[i] = 1e-2f;
        }
        return *this;
    }
};

TEST(EchoAnalysisClassification, EmptyPowersGiveAnEmptyMask) {
    EXPECT_EQ(EchoAnalysis::classify({}).frameCount(), 0);
}

TEST(EchoAnalysisClassification, ColumnsOfUnequalLengthAreReadOnlyAsFarAsTheShortest) {
    Powers powers(100);
    powers.p.echoPower.resize(60);
    EXPECT_EQ(EchoAnalysis::classify(powers.p).frameCount(), 60);
}

TEST(EchoAnalysisClassification, AFrameIsSilenceUnlessTenDecibelsOverTheMicrophoneFloor) {
    struct Case {
        double aboveFloorDB;
        bool silence;
    };
    for (const auto& c : {Case{9.9, true}, Case{10.1, false}, Case{30, false}}) {
        Powers powers(2000);
        // Frame 1000 alone, far from either end: its floor is the quiet 1e-4.
        powers.p.microphonePower[1000] = static_cast<float>(1e-4 * std::pow(10, c.aboveFloorDB / 10));
        powers.p.residualPower[1000] = powers.p.microphonePower[1000];
        const auto mask = EchoAnalysis::classify(powers.p);
        ASSERT_EQ(mask.frameCount(), 2000);
        EXPECT_EQ(mask.frameClass(1000) == Class::silence, c.silence) << c.aboveFloorDB;
        EXPECT_EQ(mask.frameClass(999), Class::silence);
    }
}

TEST(EchoAnalysisClassification, UnexplainedSoundIsLocalAgainstAThresholdCalibratedEveryThirtySeconds) {
    // Calibration frames: the echo explains the microphone (echo at 0 dB) and
    // leaves `calibrationDB`. Three probe frames without echo leave `probeDB`.
    struct Case {
        const char* name;
        std::size_t calibrationFrames;
        double calibrationDB;
        double probeDB;
        Class probe;
    };
    const Case cases[] = {
        {"50 calibration frames keep -8 dB", 50, -6, -6.5, Class::local},
        {"51 take their percentile plus 1 dB: -5 dB", 51, -6, -6.5, Class::echo},
        {"-5 dB, above it", 51, -6, -4.5, Class::local},
        {"-12 dB is raised to -8 dB", 60, -12, -9, Class::echo},
        {"-12 dB, above -8 dB", 60, -12, -7.5, Class::local},
        {"-2 dB is lowered to -3 dB", 60, -2, -2, Class::local},
        {"-2 dB, below -3 dB", 60, -2, -3.5, Class::echo},
    };
    for (const auto& c : cases) {
        Powers powers(1875);
        powers.loud(100, 100 + c.calibrationFrames - 1, c.calibrationDB, 0.0);
        powers.loud(1000, 1002, c.probeDB, std::nullopt);
        const auto mask = EchoAnalysis::classify(powers.p);
        for (std::size_t i = 1000; i <= 1002; ++i) EXPECT_EQ(mask.frameClass(i), c.probe) << c.name << " " << i;
        // Without an echo estimate the level is the lowest.
        EXPECT_EQ(mask.echoLevels()[1000], -128) << c.name;
        EXPECT_EQ(mask.echoLevels()[100], 0) << c.name;
        EXPECT_EQ(mask.frameClass(500), Class::silence) << c.name;
    }
    // A chunk's calibration holds for its own 1875 frames only: the same
    // probe in the next chunk is judged against −8 dB.
    Powers twoChunks(3750);
    twoChunks.loud(100, 150, -6, 0.0).loud(1000, 1002, -6.5, std::nullopt).loud(2900, 2902, -6.5, std::nullopt);
    const auto mask = EchoAnalysis::classify(twoChunks.p);
    EXPECT_EQ(mask.frameClass(1001), Class::echo);
    EXPECT_EQ(mask.frameClass(2901), Class::local);
}

TEST(EchoAnalysisClassification, LocalCandidatesAreSmoothedByAMajorityOfFive) {
    struct Case {
        std::vector<int> flags;
        std::vector<int> smoothed;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
        {{0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{0, 0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 0}},
        {{0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        // Mirrored at the ends, frames 1 and 3 count twice.
        {{0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}},
        {{1}, {1}},
        // Two frames: positions −2 … 3 read frames 1 0 0 1 1 0.
        {{1, 0}, {0, 1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<bool> flags(c.flags.begin(), c.flags.end());
        const std::vector<bool> expected(c.smoothed.begin(), c.smoothed.end());
        EXPECT_EQ(EchoAnalysis::majority(flags, 5), expected) << ::testing::PrintToString(c.flags);
    }
    // In a mask: a lone candidate frame is echo, three in a row are local.
    Powers powers(1875);
    powers.loud(600, 606, -20, 0.0).loud(602, 602, 0, std::nullopt);
    powers.loud(1200, 1206, -20, 0.0).loud(1202, 1204, 0, std::nullopt);
    const auto mask = EchoAnalysis::classify(powers.p);
    EXPECT_EQ(mask.frameClass(602), Class::echo);
    for (std::size_t i = 1202; i <= 1204; ++i) EXPECT_EQ(mask.frameClass(i), Class::local) << i;
    EXPECT_EQ(mask.frameClass(1201), Class::echo);
}

TEST(EchoAnalysisClassification, EchoLevelsAreHalfDecibelsWithinTheByte) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double decibels;
        std::int8_t level;
    };
    const Case cases[] = {
        {0.25, 1},   {-0.25, -1},  {0.75, 2},    {-0.75, -2},   {0, 0},    {63.4, 127},
        {70, 127},   {-70, -128},  {-64, -128},  {inf, 127},    {-inf, -128},
        {std::numeric_limits<double>::quiet_NaN(), -128},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoAnalysis::echoLevel(c.decibels), c.level) << c.decibels;
}

TEST(EchoAnalysisClassification, TheNoiseFloorIsTheRunningMinimumOfASmoothedPower) {
    const float p = 1e-3f;
    const std::vector<float> constant(2000, p);
    const auto floor = EchoAnalysis::noiseFloor(constant);
    ASSERT_EQ(floor.size(), 2000u);
    const double edge = static_cast<double>(p) * 16 / 31;
    for (const std::size_t i : {0u, 200u, 468u, 1531u, 1999u}) EXPECT_NEAR(floor[i], edge, 1e-12) << i;
    for (const std::size_t i : {483u, 1000u, 1516u}) EXPECT_NEAR(floor[i], p, 1e-9) << i;
    // A short loud stretch does not lift the floor around it.
    auto bump = constant;
    for (std::size_t i = 990; i < 1010; ++i) bump[i] = 1.0f;
    EXPECT_NEAR(EchoAnalysis::noiseFloor(bump)[1000], p, 1e-9);
    // Nothing below 1e-11.
    for (const double value : EchoAnalysis::noiseFloor(std::vector<float>(100, 1e-13f))) EXPECT_EQ(value, 1e-11);
    EXPECT_TRUE(EchoAnalysis::noiseFloor({}).empty());
}

TEST(EchoAnalysisClassification, RunningMinimumsOverAWindow) {
    struct Case {
        std::vector<double> values;
        std::int64_t halfWidth;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{5, 3, 4, 1, 6, 2}, 1, {3, 3, 1, 1, 1, 2}},
        {{5, 3, 4, 1, 6, 2}, 0, {5, 3, 4, 1, 6, 2}},
        {{5, 3, 4, 1, 6, 2}, 10, {1, 1, 1, 1, 1, 1}},
        {{2, 2, 1, 1, 3}, 1, {2, 1, 1, 1, 1}},
        {{}, 3, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EchoAnalysis::runningMinimum(c.values, c.halfWidth), c.expected) << c.halfWidth;
    }
}

}  // namespace EchoAnalysisClassificationTests
}  // namespace auren
