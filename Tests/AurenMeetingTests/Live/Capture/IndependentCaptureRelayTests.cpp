#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "AurenAudioTests/AudioTestSupport.hpp"
#include "AurenMeeting/Live/Capture/IndependentCaptureRelay.hpp"

namespace auren {
namespace IndependentCaptureRelayTests {

using testsupport::audioFrame;
using Tracks = std::set<std::string>;

TEST(IndependentCaptureRelay, marksTheNextFrameOfATrackWhoseFrameTheFullStreamRefused) {
    IndependentCaptureRelay relay(1);
    relay.expectSystem(false, GapReason::sleep);
    relay.pass(audioFrame("mic", 0, 0.1));
    relay.pass(audioFrame("system", 0, 0.1));  // refused: the stream is full
    relay.pass(audioFrame("mic", 0.1, 0.1));   // refused too
    EXPECT_EQ(relay.dropped(), 2);
    // The refused system frame was never heard: the system is still missing at the tail.
    EXPECT_EQ(relay.unavailableTailTracks(), Tracks{"system"});

    EXPECT_EQ(relay.frames()->next()->track, "mic");
    relay.pass(audioFrame("system", 0.1, 0.1));
    const auto system = relay.frames()->next();
    EXPECT_TRUE(system->followsDrop);
    EXPECT_EQ(system->discontinuity, GapReason::sleep);  // the boundary outlived the refusal

    relay.pass(audioFrame("system", 0.2, 0.1));
    const auto next = relay.frames()->next();
    EXPECT_FALSE(next->followsDrop);
    EXPECT_EQ(next->discontinuity, std::nullopt);

    relay.pass(audioFrame("mic", 0.3, 0.1));
    EXPECT_TRUE(relay.frames()->next()->followsDrop);  // still pending for the microphone
    EXPECT_EQ(relay.unavailableTailTracks(), Tracks{});
}

TEST(IndependentCaptureRelay, countsARecoveryAndMarksARestartOnceSystemAudioComesBack) {
    IndependentCaptureRelay relay(16);
    relay.expectSystem(true, GapReason::paused);
    EXPECT_EQ(relay.unavailableTracks(), Tracks{"system"});
    relay.pass(audioFrame("system", 0, 0.1));
    EXPECT_EQ(relay.frames()->next()->discontinuity, GapReason::paused);
    EXPECT_EQ(relay.recoveries(), 1);
    EXPECT_EQ(relay.unavailableTracks(), Tracks{});

    relay.markSystemMissing();
    EXPECT_EQ(relay.unavailableTracks(), Tracks{"system"});
    EXPECT_EQ(relay.unavailableTailTracks(), Tracks{"system"});
    // A microphone frame keeps its own marks and does not end the gap.
    auto mic = audioFrame("mic", 1, 0.1);
    mic.discontinuity = GapReason::deviceChanged;
    relay.pass(mic);
    EXPECT_EQ(relay.frames()->next()->discontinuity, GapReason::deviceChanged);
    EXPECT_EQ(relay.unavailableTracks(), Tracks{"system"});

    relay.pass(audioFrame("system", 2, 0.1));
    EXPECT_EQ(relay.frames()->next()->discontinuity, GapReason::captureRestarted);
    EXPECT_EQ(relay.recoveries(), 2);
    EXPECT_EQ(relay.unavailableTailTracks(), Tracks{});
}

// The system stream starts after the microphone's: at a recording's start its
// first frame lies a little later, and only a start that lost audio before
// it (an attempt that failed, a system already missing, an epoch after a
// gap) marks a gap on it.
TEST(IndependentCaptureRelay, marksTheFirstSystemFrameOnlyWhenAudioWasLostBeforeIt) {
    struct Case {
        const char* name;
        bool initiallyMissing;
        std::optional<GapReason> boundaryReason;
        bool attemptFailed;
        std::optional<GapReason> expected;
    };
    const Case cases[] = {
        {"a recording's start", false, std::nullopt, false, std::nullopt},
        {"a start whose first attempt failed", false, std::nullopt, true, GapReason::audioUnavailable},
        {"a start with the system missing", true, std::nullopt, false, GapReason::audioUnavailable},
        {"an epoch after a gap", false, GapReason::captureRestarted, false, GapReason::captureRestarted},
        {"an epoch after a sleep, failed once", false, GapReason::sleep, true, GapReason::sleep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndependentCaptureRelay relay(16);
        relay.expectSystem(c.initiallyMissing, c.boundaryReason);
        relay.pass(audioFrame("mic", 0, 0.1));
        if (c.attemptFailed) relay.markSystemMissing();
        relay.pass(audioFrame("system", 0.8, 0.1));
        relay.pass(audioFrame("system", 0.9, 0.1));
        EXPECT_EQ(relay.frames()->next()->discontinuity, std::nullopt);  // the microphone's
        EXPECT_EQ(relay.frames()->next()->discontinuity, c.expected);
        EXPECT_EQ(relay.frames()->next()->discontinuity, std::nullopt);
        EXPECT_EQ(relay.unavailableTracks(), Tracks{});
        EXPECT_EQ(relay.unavailableTailTracks(), Tracks{});
    }
}

TEST(IndependentCaptureRelay, dropsFramesAfterTheEndWithoutCountingThem) {
    IndependentCaptureRelay relay(1);
    relay.expectSystem(true, GapReason::audioUnavailable);
    relay.finish();
    relay.pass(audioFrame("system", 0, 0.1));
    relay.pass(audioFrame("mic", 0, 0.1));
    relay.markSystemMissing();
    relay.finish(std::make_exception_ptr(AurenError::io("late")));  // the first end counts

    EXPECT_EQ(relay.frames()->next(), std::nullopt);
    EXPECT_EQ(relay.dropped(), 0);
    EXPECT_EQ(relay.recoveries(), 0);
    EXPECT_EQ(relay.unavailableTracks(), Tracks{"system"});
}

TEST(IndependentCaptureRelay, leavesTracksAvailableWhenNoSystemAudioIsRecorded) {
    IndependentCaptureRelay relay(4);
    auto system = audioFrame("system", 0, 0.1);
    relay.pass(audioFrame("mic", 0, 0.1));
    relay.pass(system);
    EXPECT_EQ(relay.frames()->next()->track, "mic");
    EXPECT_EQ(*relay.frames()->next(), system);  // passed on unchanged
    EXPECT_EQ(relay.unavailableTracks(), Tracks{});
    EXPECT_EQ(relay.unavailableTailTracks(), Tracks{});
}

}  // namespace IndependentCaptureRelayTests
}  // namespace auren
