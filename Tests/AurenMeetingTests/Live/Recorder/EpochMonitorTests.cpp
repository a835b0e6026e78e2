#include <gtest/gtest.h>

#include <vector>

#include "AurenMeeting/Live/Recorder/EpochMonitor.hpp"

namespace auren {
namespace EpochMonitorTests {

using StreamError = EpochMonitor::StreamError;

// `seconds` of mono audio at 1 kHz starting at `start` on the session timeline.
PCMFrame frame(double start, double seconds, double rate = 1000, int channels = 1) {
    return PCMFrame(std::vector<float>(static_cast<std::size_t>(seconds * rate) * channels, 0.f), rate, channels, start);
}

RecorderInput endOf(int epoch, CaptureEnd end, double at) {
    return RecorderInput::CaptureEnded{epoch, std::move(end), at};
}

TEST(EpochMonitor, QueuesOneRunningInputPerEpochAndUpdatesTracksForAnyEpoch) {
    EpochMonitor monitor;
    EXPECT_EQ(monitor.lastFrameEnd(), std::nullopt);
    EXPECT_TRUE(monitor.takeEvents().empty());

    monitor.begin(1);
    monitor.received(0, "mic", frame(0, 0.5), 0.6);  // a late frame of the old epoch
    monitor.received(1, "mic", frame(0.5, 0.5), 1.1);
    monitor.received(1, "system", frame(0.5, 0.25, 2000, 2), 1.2);
    monitor.received(1, "mic", frame(1.0, 0.5), 1.6);
    EXPECT_EQ(monitor.takeEvents(), (std::vector<RecorderInput>{RecorderInput::CaptureRunning{1, 1.1}}));
    EXPECT_TRUE(monitor.takeEvents().empty());

    const auto tracks = monitor.trackInfo();
    EXPECT_EQ(tracks.at("mic"), (EpochMonitor::TrackInfo{1.6, 1.5, 1.5, 1000, 1}));
    EXPECT_EQ(tracks.at("system"), (EpochMonitor::TrackInfo{1.2, 0.75, 0.25, 2000, 2}));
    EXPECT_EQ(monitor.lastFrameAt(), (std::map<std::string, double>{{"mic", 1.6}, {"system", 1.2}}));
    EXPECT_EQ(monitor.lastFrameEnd(), 1.5);

    // Out of order: the end does not move back.
    monitor.received(1, "mic", frame(0.2, 0.1), 1.7);
    EXPECT_EQ(monitor.lastFrameEnd(), 1.5);

    monitor.begin(2);
    monitor.received(2, "mic", frame(2, 0.1), 2.2);
    EXPECT_EQ(monitor.takeEvents(), (std::vector<RecorderInput>{RecorderInput::CaptureRunning{2, 2.2}}));
}

TEST(EpochMonitor, TellsHowAStreamEnded) {
    const std::vector<std::pair<std::optional<StreamError>, CaptureEnd>> cases = {
        {std::nullopt, CaptureEnd::failed("Audio capture ended unexpectedly.")},
        {StreamError{StreamError::Interruption::none, "The device vanished."}, CaptureEnd::failed("The device vanished.")},
        {StreamError{StreamError::Interruption::configurationChanged, ""}, CaptureEnd::configurationChanged()},
        {StreamError{StreamError::Interruption::userStoppedSharing, ""}, CaptureEnd::userStoppedSharing()},
    };
    for (const auto& [error, end] : cases) {
        EpochMonitor monitor;
        monitor.ended(0, error, 4);
        EXPECT_EQ(monitor.takeEvents(), std::vector<RecorderInput>{endOf(0, end, 4)}) << end.message();
    }
}

TEST(EpochMonitor, AStopAndAnEndSeeEachOtherInEitherOrder) {
    // Stop first: the end is the requested one, whatever the error.
    EpochMonitor monitor;
    monitor.begin(2);
    EXPECT_FALSE(monitor.requestStop(2));
    monitor.ended(2, StreamError{StreamError::Interruption::none, "Boom."}, 5);
    EXPECT_EQ(monitor.takeEvents(), std::vector<RecorderInput>{endOf(2, CaptureEnd::requested(), 5)});
    // The request was used up: a second end of the same epoch is a failure again.
    monitor.ended(2, std::nullopt, 6);
    EXPECT_EQ(monitor.takeEvents(),
              std::vector<RecorderInput>{endOf(2, CaptureEnd::failed("Audio capture ended unexpectedly."), 6)});

    // End first: the stop learns that the stream had already stopped.
    EpochMonitor other;
    other.ended(2, std::nullopt, 5);
    EXPECT_TRUE(other.requestStop(2));
}

TEST(EpochMonitor, ABeginForgetsStopsAndEndsOfOlderEpochsOnly) {
    EpochMonitor monitor;
    for (const int epoch : {0, 1, 2}) monitor.ended(epoch, std::nullopt, 1);
    monitor.requestStop(3);
    monitor.requestStop(4);
    monitor.ended(5, std::nullopt, 1);
    monitor.takeEvents();

    monitor.begin(3);
    for (const int epoch : {0, 1, 2}) EXPECT_FALSE(monitor.requestStop(epoch)) << epoch;  // their ends are forgotten
    EXPECT_TRUE(monitor.requestStop(5));  // a later end stays
    monitor.ended(3, std::nullopt, 2);    // so do the stop requests of 3 and 4
    monitor.ended(4, std::nullopt, 2);
    EXPECT_EQ(monitor.takeEvents(), (std::vector<RecorderInput>{endOf(3, CaptureEnd::requested(), 2),
                                                                endOf(4, CaptureEnd::requested(), 2)}));
}

TEST(EpochMonitor, HandsADropOutOnce) {
    EpochMonitor monitor;
    EXPECT_FALSE(monitor.takeDropped());
    monitor.noteDropped();
    monitor.noteDropped();
    EXPECT_TRUE(monitor.takeDropped());
    EXPECT_FALSE(monitor.takeDropped());
}

}  // namespace EpochMonitorTests
}  // namespace auren
