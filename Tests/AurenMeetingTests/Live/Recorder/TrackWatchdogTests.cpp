#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/TrackWatchdog.hpp"

namespace auren {
namespace TrackWatchdogTests {

using Names = std::vector<std::string>;
using Evaluation = TrackWatchdog::Evaluation;

TEST(TrackWatchdog, StallsAtExactlyTheThresholdAndRestartsTheMicrophoneWithBackOff) {
    TrackWatchdog watchdog;
    watchdog.startEpoch(0, {"mic"});
    EXPECT_EQ(watchdog.evaluate({}, 2.999), Evaluation{});
    EXPECT_EQ(watchdog.evaluate({}, 3), (Evaluation{{"mic"}, {}, {}}));
    EXPECT_EQ(watchdog.stalledTracks(), Names{"mic"});
    EXPECT_EQ(watchdog.evaluate({}, 4), Evaluation{});  // reported once

    // Each restart is due once the silence since its epoch's start reaches
    // 10, 20, 40, 80, 160 s, then 300 s for good.
    double epochStart = 0;
    for (const double interval : {10.0, 20.0, 40.0, 80.0, 160.0, 300.0, 300.0}) {
        SCOPED_TRACE(interval);
        EXPECT_EQ(watchdog.evaluate({}, epochStart + interval - 0.5), Evaluation{});
        EXPECT_EQ(watchdog.evaluate({}, epochStart + interval), (Evaluation{{}, {}, {"mic"}}));
        EXPECT_EQ(watchdog.evaluate({}, epochStart + interval + 1), Evaluation{});  // asked for once per epoch
        epochStart += interval + 2;
        watchdog.startEpoch(epochStart, {"mic"});
        EXPECT_EQ(watchdog.stalledTracks(), Names{"mic"});  // stays stalled across the restart, not reported again
    }

    // The first frame in the new epoch resumes it and resets the back-off.
    EXPECT_EQ(watchdog.evaluate({{"mic", epochStart + 1}}, epochStart + 1.5), (Evaluation{{}, {"mic"}, {}}));
    EXPECT_EQ(watchdog.tracks().at("mic").restarts, 0);
    EXPECT_EQ(watchdog.evaluate({{"mic", epochStart + 1}}, epochStart + 4), (Evaluation{{"mic"}, {}, {}}));
    EXPECT_EQ(watchdog.evaluate({{"mic", epochStart + 1}}, epochStart + 11), (Evaluation{{}, {}, {"mic"}}));
}

TEST(TrackWatchdog, CountsEachFrameTimeOnceAndIgnoresLateFramesOfTheOldEpoch) {
    TrackWatchdog watchdog;
    watchdog.startEpoch(10, {"mic"});
    // A late frame of the old capture: neither delays nor lifts the stall.
    EXPECT_EQ(watchdog.evaluate({{"mic", 9.5}}, 12), Evaluation{});
    EXPECT_EQ(watchdog.silentSeconds("mic", 12), 2.0);
    EXPECT_EQ(watchdog.evaluate({{"mic", 9.5}}, 13), (Evaluation{{"mic"}, {}, {}}));
    EXPECT_EQ(watchdog.evaluate({{"mic", 9.8}}, 14), Evaluation{});  // still before the epoch: no resume

    // A frame of this epoch resumes; passing the same time again changes nothing.
    EXPECT_EQ(watchdog.evaluate({{"mic", 14}}, 14.5), (Evaluation{{}, {"mic"}, {}}));
    EXPECT_EQ(watchdog.evaluate({{"mic", 14}}, 16.9), Evaluation{});
    EXPECT_EQ(watchdog.evaluate({{"mic", 14}}, 17), (Evaluation{{"mic"}, {}, {}}));
}

TEST(TrackWatchdog, AnAlreadyOldFrameStallsInTheSameEvaluation) {
    TrackWatchdog watchdog;
    watchdog.startEpoch(0, {"mic"});
    EXPECT_EQ(watchdog.evaluate({{"mic", 1}}, 4), (Evaluation{{"mic"}, {}, {}}));
    EXPECT_EQ(watchdog.tracks().at("mic").restarts, 0);
    EXPECT_EQ(watchdog.tracks().at("mic").lastActivity, 1.0);
    EXPECT_EQ(watchdog.evaluate({{"mic", 1}}, 11), (Evaluation{{}, {}, {"mic"}}));  // 10 s after the frame
}

TEST(TrackWatchdog, NeverRestartsTracksOtherThanTheMicrophone) {
    TrackWatchdog watchdog;
    watchdog.startEpoch(0, {"mic", "system"});
    EXPECT_EQ(watchdog.evaluate({{"mic", 1}, {"display", 0}}, 3.5), (Evaluation{{"system"}, {}, {}}));
    EXPECT_EQ(watchdog.evaluate({{"mic", 996}}, 1000), (Evaluation{{"mic"}, {}, {}}));
    EXPECT_EQ(watchdog.evaluate({}, 1006), (Evaluation{{}, {}, {"mic"}}));  // the system track, silent far longer, never
    EXPECT_EQ(watchdog.stalledTracks(), (Names{"mic", "system"}));
    EXPECT_EQ(watchdog.evaluate({{"system", 1011}}, 1011), (Evaluation{{}, {"system"}, {}}));
    // Names it was not told to watch are not known.
    EXPECT_EQ(watchdog.silentSeconds("display", 1011), std::nullopt);
}

TEST(TrackWatchdog, KeepsTheBaseIntervalAbove300Seconds) {
    TrackWatchdog watchdog(3, 400);
    watchdog.startEpoch(0, {"mic"});
    EXPECT_EQ(watchdog.evaluate({}, 399).restart, Names{});
    EXPECT_EQ(watchdog.evaluate({}, 400).restart, Names{"mic"});
    watchdog.startEpoch(400, {"mic"});
    EXPECT_EQ(watchdog.evaluate({}, 799).restart, Names{});
    EXPECT_EQ(watchdog.evaluate({}, 800).restart, Names{"mic"});
}

TEST(TrackWatchdog, ANewEpochDropsTracksItNoLongerRecordsAndStopForgetsAll) {
    TrackWatchdog watchdog;
    watchdog.startEpoch(0, {"mic", "system"});
    watchdog.evaluate({}, 5);
    watchdog.startEpoch(6, {"system"});
    EXPECT_EQ(watchdog.stalledTracks(), Names{"system"});
    EXPECT_EQ(watchdog.silentSeconds("mic", 7), std::nullopt);
    watchdog.startEpoch(8, {"mic", "system"});  // the microphone comes back fresh
    EXPECT_EQ(watchdog.stalledTracks(), Names{"system"});
    watchdog.stop();
    EXPECT_TRUE(watchdog.tracks().empty());
    EXPECT_EQ(watchdog, TrackWatchdog{});
}

}  // namespace TrackWatchdogTests
}  // namespace auren
