/*
 * Checks that limits derived from recognition thresholds can only be equal to or stricter than the
 * defaults, and that a store's calibration counts only for the model it was made with. The first
 * test drives the arithmetic directly, the second goes through a profile database. Expected values
 * are compared exactly, which works because each derived limit is one of its inputs or a default,
 * not a computed number.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"

namespace auren {
namespace MeetingVoiceThresholdsTests {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(MeetingVoiceThresholds, DerivedLimitsOnlyTightenTheDefaults) {
    struct Case {
        std::string name;
        double likelyMax;
        double possibleMax;
        bool calibrated;
        double suggest;
        double merge;
        double turnHint;
    };
    // A finite possible limit caps all three distances; the likely limit caps only merge, and only
    // when calibrated. For likely 0.05, possible 0.43 and calibrated, merge is the smallest of
    // 0.15, 0.43 and 0.05. Values that are not finite leave the defaults in place.
    const std::vector<Case> cases{
        {"possible 0.5 capped", 0.0, 0.5, false, 0.35, 0.15, 0.3},
        {"possible 0.2", 0.0, 0.2, false, 0.2, 0.15, 0.2},
        {"possible 0.1 pulls merge down", 0.0, 0.1, false, 0.1, 0.1, 0.1},
        {"possible not a number", 0.0, nan, false, 0.35, 0.15, 0.3},
        {"possible infinite", 0.0, inf, false, 0.35, 0.15, 0.3},
        {"likely 0 calibrated", 0.0, 0.43, true, 0.35, 0.0, 0.3},
        {"likely 0.05 uncalibrated", 0.05, 0.43, false, 0.35, 0.15, 0.3},
        {"likely 0.05 calibrated", 0.05, 0.43, true, 0.35, 0.05, 0.3},
        {"likely 0.3 calibrated cannot loosen", 0.3, 0.43, true, 0.35, 0.15, 0.3},
        {"likely not a number calibrated", nan, 0.43, true, 0.35, 0.15, 0.3},
    };
    for (const auto& c : cases) {
        // The 0.4 and 99 differ from everything expected below, which shows that the margin and
        // the minimum seconds are not carried over.
        const auto t = MeetingVoiceThresholds::derived(RecognitionThresholds{c.likelyMax, 0.4, c.possibleMax, 99},
                                                       c.calibrated);
        EXPECT_EQ(t, (MeetingVoiceThresholds{c.suggest, 0.05, c.merge, 10.0, c.turnHint, 0.15})) << c.name;
    }
}

TEST(MeetingVoiceThresholds, DerivedFromAStoreUsesOnlyItsCalibrationForTheSameModel) {
    const EmbeddingModelID model{"wespeaker", "2"};
    SpeakerProfileDatabase calibrated;
    calibrated.calibratedModel = model;
    calibrated.calibratedThresholds = RecognitionThresholds{0.05, 0.1, 0.2, 20};
    const MeetingVoiceThresholds tightened{0.2, 0.05, 0.05, 10.0, 0.2, 0.15};
    EXPECT_EQ(MeetingVoiceThresholds::derived(&calibrated, model), tightened);

    const auto defaults = MeetingVoiceThresholds::defaults();
    EXPECT_EQ(defaults, (MeetingVoiceThresholds{0.35, 0.05, 0.15, 10.0, 0.3, 0.15}));
    EXPECT_EQ(MeetingVoiceThresholds::derived(nullptr, model), defaults);
    // Only the version differs here, and that is enough to discard the calibration.
    EXPECT_EQ(MeetingVoiceThresholds::derived(&calibrated, EmbeddingModelID{"wespeaker", "3"}), defaults);
    EXPECT_EQ(MeetingVoiceThresholds::derived(&calibrated, std::nullopt), defaults);
    const SpeakerProfileDatabase empty;
    EXPECT_EQ(MeetingVoiceThresholds::derived(&empty, model), defaults);
}

}  // namespace MeetingVoiceThresholdsTests
}  // namespace auren
