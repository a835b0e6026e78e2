/*
 * Tests the microphone's volume plan and the two helpers around it. `keeping()` turns stretches of
 * time into a starting volume and a list of ramps, which can then be asked for the volume at a
 * time, walked sample by sample or turned into a mix counted in ticks.
 * `ReviewEchoMute::uncovered()` yields stretches of the same interval type, namely those where no
 * system audio plays. `ReviewEchoMaskFollow` decides when a changed mask calls for a new plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMaskFollow.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMute.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"

namespace auren {
namespace ReviewMicVolumeTests {

using Interval = AcousticEchoMask::Interval;
using Ramp = ReviewMicVolume::Ramp;

// Times are compared with a tolerance because they come from adding and subtracting the fade
// length; volumes are exactly 0 or 1.
void expectPlan(const ReviewMicVolume& plan, float initial, const std::vector<Ramp>& ramps) {
    EXPECT_EQ(plan.initial, initial);
    // Ends this helper before the loop could index past the shorter list; the calling test goes on
    // with its next case.
    ASSERT_EQ(plan.ramps.size(), ramps.size());
    for (std::size_t i = 0; i < ramps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(plan.ramps[i].start, ramps[i].start, 1e-9);
        EXPECT_NEAR(plan.ramps[i].end, ramps[i].end, 1e-9);
        EXPECT_EQ(plan.ramps[i].from, ramps[i].from);
        EXPECT_EQ(plan.ramps[i].to, ramps[i].to);
    }
}

TEST(ReviewMicVolume, KeepsTheMicrophoneOverItsStretchesWithAFadeAtEachChange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double r = ReviewMicVolume::rampSeconds;
    struct Case {
        std::string name;
        std::vector<Interval> intervals;
        double duration;
        float initial;
        std::vector<Ramp> ramps;
    };
    // A fade is 0.025 s, so stretches join when less than 0.05 s lies between them: 2 to 2.04 is
    // joined, 2 to 2.06 is not. Fades lie outside the kept stretch and are cut at the limits: one
    // from 59.99 would end at 60.015 and is stopped at 60, and one up to 0.01 starts at 0. The
    // joining case is also given out of order, so input need not be sorted.
    const std::vector<Case> cases = {
        {"kept from the start: no fade in", {{0, 10}}, 60, 1, {{10, 10 + r, 1, 0}}},
        {"stretches less than two fades apart become one", {{2.04, 3}, {1, 2}}, 60, 0,
         {{1 - r, 1, 0, 1}, {3, 3 + r, 1, 0}}},
        {"further apart stay two", {{1, 2}, {2.06, 3}}, 60, 0,
         {{1 - r, 1, 0, 1}, {2, 2 + r, 1, 0}, {2.06 - r, 2.06, 0, 1}, {3, 3 + r, 1, 0}}},
        {"a fade out ends at the end", {{1, 59.99}}, 60, 0, {{1 - r, 1, 0, 1}, {59.99, 60, 1, 0}}},
        {"kept to the end: no fade out", {{1, 70}}, 60, 0, {{1 - r, 1, 0, 1}}},
        {"a fade in starts no earlier than 0", {{0.01, 1}}, 60, 0, {{0, 0.01, 0, 1}, {1, 1 + r, 1, 0}}},
        {"stretches outside the playing time, empty or not numbers go", {{70, 80}, {5, 5}, {nan, 3}, {-2, -1}}, 60, 0,
         {}},
        {"no playing time", {{0, 10}}, 0, 0, {}},
        {"a playing time that is not a number", {{0, 10}}, nan, 0, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        expectPlan(ReviewMicVolume::keeping(each.intervals, each.duration, r), each.initial, each.ramps);
    }
}

TEST(ReviewMicVolume, TheVolumeFollowsTheRampsAndTheMixCountsInTicks) {
    const ReviewMicVolume plan = ReviewMicVolume::keeping({{1, 2}}, 60, ReviewMicVolume::rampSeconds);
    EXPECT_EQ(plan.volume(0.5), 0);
    EXPECT_NEAR(plan.volume(0.9875), 0.5, 1e-4);
    EXPECT_EQ(plan.volume(1.5), 1);
    EXPECT_NEAR(plan.volume(2.0125), 0.5, 1e-4);
    EXPECT_EQ(plan.volume(30), 0);
    // The walk over consecutive samples gives what volume() gives at each.
    std::vector<float> walked(48000 * 3);
    // Three seconds from 0.5 s take in both fades and the steady parts around them. The loop looks
    // at one sample in seven, still about 171 of the 1,200 in a fade.
    plan.volumes(0.5, 48000, walked);
    for (std::size_t i = 0; i < walked.size(); i += 7) {
        ASSERT_FLOAT_EQ(walked[i], plan.volume(0.5 + static_cast<double>(i) / 48000)) << i;
    }
    const ReviewAudioMix mix = plan.audioMix(3);
    EXPECT_EQ(mix.trackID, 3);
    EXPECT_EQ(mix.initial, 0);
    ASSERT_EQ(mix.ramps.size(), 2U);
    // One second is 7,056,000 ticks, so the fade in from 0.975 s starts at 6,879,600 and the fade
    // out ends at 2.025 s, or 14,288,400.
    EXPECT_EQ(mix.ramps[0], (ReviewAudioMix::Ramp{6'879'600, 7'056'000, 0, 1}));
    EXPECT_EQ(mix.ramps[1], (ReviewAudioMix::Ramp{14'112'000, 14'288'400, 1, 0}));
}

TEST(ReviewEchoMute, UncoveredStretchesAreWhereNoSystemAudioPlays) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<ReviewEchoMute::Range> ranges;
        double duration;
        std::vector<Interval> expected;
    };
    // In the unsorted case 5 to 20 and 10 to 25 merge into 5 to 25, which leaves 0 to 5, 25 to 30
    // and 40 to 60. A range with an infinite start is dropped whole, not clipped to 0: its 0 to 5
    // stays uncovered.
    const std::vector<Case> cases = {
        {"nothing plays", {}, 60, {{0, 60}}},
        {"all covered", {{0, 60}}, 60, {}},
        {"gaps between, unsorted and overlapping", {{30, 40}, {5, 20}, {10, 25}}, 60, {{0, 5}, {25, 30}, {40, 60}}},
        {"a range past the end", {{10, 90}}, 60, {{0, 10}}},
        {"ranges that are not numbers are passed over", {{-inf, 5}, {20, 30}}, 60, {{0, 20}, {30, 60}}},
        {"no playing time", {}, 0, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReviewEchoMute::uncovered(each.ranges, each.duration), each.expected);
    }
}

TEST(ReviewEchoMaskFollow, RemakesThePlanOnlyForANewMaskOnAReadyPlayer) {
    ReviewEchoMaskFollow follow(std::string("mask-1"));
    // A player that is not ready gets no new plan, and the old identity is kept on purpose: had
    // \"mask-2\" been stored now, the next update with a ready player would see no change and skip
    // the plan.
    EXPECT_FALSE(follow.update("mask-2", false));
    EXPECT_EQ(follow.identity, std::optional<std::string>("mask-1"));
    EXPECT_TRUE(follow.update("mask-2", true));
    EXPECT_FALSE(follow.update("mask-2", true));
    // Having no mask is a state of its own, so losing the mask remakes the plan once, like gaining
    // one.
    EXPECT_TRUE(follow.update(std::nullopt, true));
    EXPECT_FALSE(follow.update(std::nullopt, true));
    // The mask given as the player becomes ready is also remembered, so the same mask in the next
    // update is no news.
    EXPECT_TRUE(follow.playerBecameReady("mask-3"));
    EXPECT_FALSE(follow.update("mask-3", true));
}

}  // namespace ReviewMicVolumeTests
}  // namespace auren
