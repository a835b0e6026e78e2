/*
 * Drives a recorder's capture epochs by hand, with fake captures, a settable clock and a timer
 * that moves only when a test advances it. Most tests start or stop an epoch directly through
 * captureEpochs() and then compare the returned input, the calls the fake capture counted and the
 * events journaled in the archive folder. Hanging starts and stops are launched as tasks, pumped
 * on the fixture's main queue and released later, to see what happens to a capture that was given
 * up on. The last tests cover frames that follow a gap and the two ways out, a failed start and a
 * cancellation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recording/EpochFrameConsumer.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "ControlTestSupport.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderCaptureTests {

using namespace testsupport;

// Mono silence at 48 kHz: silence(119.5, 1.0) holds 48000 samples and covers the timeline from
// 119.5 to 120.5 s. The tests rely on such start and end times, not on the sound.
PCMFrame silence(double start, double seconds) {
    return PCMFrame(std::vector<float>(static_cast<std::size_t>(48000 * seconds), 0.0f), 48000, 1, start);
}

// A closed lid takes away the built-in microphone, and the outcome depends on what else was asked
// for. With the microphone alone the start fails before a capture is even made; with system audio
// beside it the epoch starts with that single track and reports lidClosed.
TEST(RecorderCapture, ARestartWithTheLidClosedUsesWhatIsLeft) {
    {
        RecorderFixture f;  // the built-in microphone alone: nothing to record
        f.power->lidOpen = false;
        auto recorder = f.make(f.options(AudioSource::microphone), f.dependencies());
        const auto input = f.await(recorder->captureEpochs().startCapture(1));
        ASSERT_TRUE(input.has_value());
        const auto& ended = std::get<RecorderInput::CaptureEnded>(input->value);
        EXPECT_EQ(ended.end, CaptureEnd::startFailed("The built-in microphone is off. Open the lid to continue recording."));
        EXPECT_TRUE(f.made.empty());
    }
    {
        RecorderFixture f;  // mic+system on the built-in microphone: system audio alone
        f.power->lidOpen = false;
        auto o = f.options(AudioSource::microphoneAndSystem);
        o.microphone = MicrophoneSelection::builtIn;
        auto recorder = f.make(o, f.dependencies());
        const auto input = f.await(recorder->captureEpochs().startCapture(1));
        ASSERT_TRUE(input.has_value());
        const auto& started = std::get<RecorderInput::CaptureStarted>(input->value);
        EXPECT_EQ(started.tracks, (std::vector<std::string>{"system"}));
        EXPECT_TRUE(started.lidClosed);
        ASSERT_EQ(f.made.size(), 1u);
        // The narrowed source has to reach the capture's own request, not just the reported track
        // list, and the status file must not name a microphone that is not recording.
        EXPECT_EQ(f.made[0]->requests.at(0).source, AudioSource::system);
        EXPECT_FALSE(statusFile(recorder->archive()->directory()).microphoneName.has_value());
    }
}

// The new epoch's offset is the later of the clock and a point 0.01 s past the end of the audio
// already received. That audio ends at 119.5 + 1.0 = 120.5, so a clock at 118 gives 120.51, while
// a clock at 130 is already past it and gives 130.0. Taking the clock alone would make the first
// case overlap the old epoch.
TEST(RecorderCapture, ANewEpochBeginsAfterTheAudioAlreadyReceivedAndIsJournaledBeforeItsFrames) {
    for (const auto& [clockNow, expected] : std::vector<std::pair<double, std::string>>{{118, "120.51"}, {130, "130.0"}}) {
        RecorderFixture f;
        auto recorder = f.make(f.options(), f.dependencies());
        recorder->monitor()->begin(0);
        recorder->monitor()->received(0, "mic", silence(119.5, 1.0), 119);
        f.clock->set(clockNow);
        const auto input = f.await(recorder->captureEpochs().startCapture(1));
        ASSERT_TRUE(input.has_value());
        const auto folder = recorder->archive()->directory();
        const auto started = eventsOf(folder, MeetingEventKind::captureStarted);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].details.at("timelineOffset"), expected);
        EXPECT_EQ(started[0].details.at("epoch"), "1");
        const auto restarted = eventsOf(folder, MeetingEventKind::captureRestarted);
        ASSERT_EQ(restarted.size(), 1u);
        EXPECT_EQ(restarted[0].details.at("reason"), "captureRestarted");
        // An epoch after the first journals both events, and the start comes first in the
        // sequence. The capture is then asked for the same offset that the journal holds.
        EXPECT_LT(started[0].sequence, restarted[0].sequence);
        EXPECT_EQ(f.made[0]->requests.at(0).timelineOffset, std::stod(expected));
    }
}

// The time limit ends the wait but cannot end the start itself. The caller gets startFailed after
// 200 ms of timer time, the capture is not stopped while its start still hangs, and once the start
// returns it is stopped exactly once. Without that late stop an abandoned capture would go on
// running with no owner.
TEST(RecorderCapture, AStartThatNeverReturnsIsAbandonedAndStoppedOnceItReturns) {
    RecorderFixture f;
    auto d = f.dependencies();
    d.tuning.restartLimit = 200ms;
    auto hanging = std::make_shared<FakeCapture>();
    hanging->startBehaviour = FakeCapture::Behaviour::hang;
    f.captures.push_back(hanging);
    auto recorder = f.make(f.options(), d);
    const auto running = launch(f.main, recorder->captureEpochs().startCapture(1));
    // The timer may move only after the start has been entered; otherwise the test could pass
    // without a hanging start to abandon.
    ASSERT_TRUE(f.pumpUntil([&] { return hanging->startCount() == 1; }));
    f.timer->advance(200ms);
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    const auto input = running.get();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(std::get<RecorderInput::CaptureEnded>(input->value).end,
              CaptureEnd::startFailed("Audio capture did not start within 0.2 s."));
    EXPECT_EQ(hanging->stopCount(), 0);
    hanging->releaseStart();
    EXPECT_TRUE(f.pumpUntil([&] { return hanging->stopCount() == 1; }));
    // The late start must not count as an epoch, so it leaves no captureStarted event behind.
    EXPECT_TRUE(eventsOf(recorder->archive()->directory(), MeetingEventKind::captureStarted).empty());
}

TEST(RecorderCapture, AStopThatNeverReturnsIsJournaledAndASecondStopLeavesTheCaptureAlone) {
    RecorderFixture f;
    auto d = f.dependencies();
    d.timeouts.captureStop = 300ms;
    auto capture = std::make_shared<FakeCapture>();
    capture->stopBehaviour = FakeCapture::Behaviour::hang;
    f.captures.push_back(capture);
    auto recorder = f.make(f.options(), d);
    f.await(recorder->start());
    const auto running = launch(f.main, recorder->captureEpochs().stopCapture(GapReason::deviceChanged));
    ASSERT_TRUE(f.pumpUntil([&] { return capture->stopCount() == 1; }));
    // One step of 1 s is already longer than the 0.3 s limit. The steps repeat, with a short real
    // pause between them, so that a wait set up only after the first step still runs out.
    for (int i = 0; i < 3 && !running.isFinished(); ++i) {
        f.timer->advance(1s);
        f.pumpUntil([&] { return running.isFinished() || f.main->pendingCount() == 0; });
        std::this_thread::sleep_for(20ms);
        f.main->runUntilIdle();
    }
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    const auto failed = eventsOf(recorder->archive()->directory(), MeetingEventKind::captureFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].details.at("error"), "Capture did not stop within 0.3 s");
    // The first stop gave the capture up, so this one finds nothing left to stop: it returns
    // although the fake would still hang, and the count stays at 1.
    f.await(recorder->captureEpochs().stopCapture(GapReason::deviceChanged));
    EXPECT_EQ(capture->stopCount(), 1);
    // The abandoned stop returns at last and ends quietly.
    capture->releaseStop();
    f.main->runUntilIdle();
}

// Cancelling differs from timing out: the task yields no input at all instead of a CaptureEnded,
// and the recorder is marked as cancelled. The hanging capture is still stopped once its start
// returns, and none of the four start or failure events may appear, since a cancellation is not a
// capture error.
TEST(RecorderCapture, ACancelledStartReturnsNothingAndJournalsNothing) {
    RecorderFixture f;
    auto hanging = std::make_shared<FakeCapture>();
    hanging->startBehaviour = FakeCapture::Behaviour::hang;
    f.captures.push_back(hanging);
    auto recorder = f.make(f.options(), f.dependencies());
    const auto running = launch(f.main, recorder->captureEpochs().startCapture(1));
    ASSERT_TRUE(f.pumpUntil([&] { return hanging->startCount() == 1; }));
    running.cancel();
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_FALSE(running.get().has_value());
    EXPECT_TRUE(recorder->cancelled());
    hanging->releaseStart();
    EXPECT_TRUE(f.pumpUntil([&] { return hanging->stopCount() == 1; }));
    const auto folder = recorder->archive()->directory();
    for (const auto& kind : {MeetingEventKind::captureStarted, MeetingEventKind::captureRestarted,
                             MeetingEventKind::startFailed, MeetingEventKind::captureFailed}) {
        EXPECT_TRUE(eventsOf(folder, kind).empty()) << kind;
    }
}

// What stopped captures keep ready for a next epoch (the sources of a paused
// recording) stays through an epoch's stop and goes once the capture stops
// for good.
TEST(RecorderCapture, WhatIsKeptForANextEpochGoesOnlyWhenCaptureStopsForGood) {
    RecorderFixture f;
    auto d = f.dependencies();
    const auto releases = std::make_shared<std::atomic<int>>(0);
    d.releaseCaptureStandby = [releases] { ++*releases; };
    auto recorder = f.make(f.options(), d);
    f.await(recorder->start());
    // A pause ends the epoch but not the recording, so the release hook must not have run yet.
    // Only stopLastCapture calls it, and calls it once.
    f.await(recorder->captureEpochs().stopCapture(GapReason::paused));
    EXPECT_EQ(releases->load(), 0);
    f.await(recorder->captureEpochs().stopLastCapture());
    EXPECT_EQ(releases->load(), 1);
    { const auto writing = runPump(recorder); }
}

// Closing chunks and marking the tracks' boundaries are separate steps, and running out of time in
// the first must not skip the second. Two tracks open two sessions at the start; after the stop,
// one more frame for each must open two more, making 4. A track that missed its boundary would put
// the new frame into its old session and the count would stay lower.
TEST(RecorderCapture, EveryLiveTrackGetsABoundaryEvenWhenClosingChunksTimesOut) {
    RecorderFixture f;
    auto o = f.options(AudioSource::microphoneAndSystem);
    o.recordOnly = false;
    auto d = f.dependencies();
    d.timeouts.captureStop = 0ms;  // no time at all: closing the chunks never ends in time
    auto recorder = f.make(o, d);
    f.await(recorder->start());
    std::vector<std::shared_ptr<LiveTrack>> tracks;
    for (const auto& [name, track] : recorder->live()) tracks.push_back(track);
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(f.speech.sessions().size(), 2u);
    for (const auto& track : tracks) track->push(silence(0, 0.5), 0);
    const auto running = launch(f.main, recorder->captureEpochs().stopCapture(GapReason::deviceChanged));
    // The timer moves in many small rounds because the stop passes through several waits; the
    // bound of 200 keeps a stop that never finishes from blocking the test run.
    for (int i = 0; i < 200 && !running.isFinished(); ++i) {
        f.main->runUntilIdle();
        f.timer->advance(1s);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    running.get();
    // The next frame of each track goes to a session of its own.
    for (const auto& track : tracks) track->push(silence(1, 0.5), 0);
    EXPECT_TRUE(waitUntil([&] { return f.speech.sessions().size() == 4u; }));
    for (auto& track : tracks) track->cancel();
    // A runner that comes and goes ends the close that was given up on, so
    // that the fixture's worker pool can join its thread.
    { const auto writing = runPump(recorder); }
}

TEST(RecorderCapture, AFrameAfterAGapOrADropIsNotedBeforeItIsWritten) {
    RecorderFixture f;
    auto o = f.options();
    o.recordOnly = false;
    auto recorder = f.make(o, f.dependencies());
    std::vector<std::pair<std::string, GapReason>> gaps;
    // Only noteGap records anything here. The other callbacks are present but empty, so the pump
    // can run without an archive.
    ChunkWriterPump::Writer writer;
    writer.append = [](const CapturedAudio&) {};
    writer.noteGap = [&gaps](const std::string& track, const GapReason& reason) { gaps.emplace_back(track, reason); };
    writer.recordUnavailableTails = [](const std::set<std::string>&, double) {};
    writer.closeAll = [](const GapReason&) {};
    auto pump = std::make_shared<ChunkWriterPump>(writer, 60);
    auto track = recorder->makeLiveTrack("mic");
    track->prepareSession(0, 0);
    auto monitor = std::make_shared<EpochMonitor>();
    monitor->begin(0);
    auto frames = std::make_shared<CapturedAudioStream>(16);
    // Three frames of one track: a plain one, one that carries a gap reason, and one flagged as
    // following a drop. The stream is filled and finished before the consumer runs, so run()
    // returns by itself once it has read them.
    frames->offer(CapturedAudio{"mic", silence(0, 0.5), false, std::nullopt});
    frames->offer(CapturedAudio{"mic", silence(2, 0.5), false, GapReason::deviceChanged});
    frames->offer(CapturedAudio{"mic", silence(3, 0.5), true, std::nullopt});
    frames->finish();
    EpochFrameConsumer({frames, pump, {{"mic", track}}, monitor, 0, f.clock}).run({});
    // Finishing the pump before running it lets run() work off what the consumer queued and then
    // return. All of this happens on the test's own thread, which is why gaps needs no lock.
    pump->finish();
    pump->run({});
    EXPECT_EQ(gaps, (std::vector<std::pair<std::string, GapReason>>{{"mic", GapReason::deviceChanged},
                                                                     {"mic", GapReason::overflow}}));
    EXPECT_TRUE(monitor->takeDropped());
    // The gap's boundary: the frame after it starts a second session; the drop adds none.
    EXPECT_TRUE(waitUntil([&] {
        const auto second = f.speech.session(1);
        return second && second->appended().size() == 2;
    }));
    // The frame at 0 s stays alone in the first session, while those at 2 and 3 s share the
    // second. A drop is therefore noted as overflow for the archive without cutting the
    // transcription.
    EXPECT_EQ(f.speech.session(0)->appended().size(), 1u);
    track->cancel();
}

// With two start failures in the journal the later one gives the message. The thrown error puts a
// prefix before it, whereas the exit record keeps the bare text; status file and manifest must
// both say failed, or readers of the folder would see two different outcomes.
TEST(RecorderCapture, FailStartTakesTheNewestStartFailure) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    recorder->archive()->recordEvent(MeetingEventKind::startFailed, {{"error", "The first one."}});
    recorder->archive()->recordEvent(MeetingEventKind::startFailed, {{"error", "No microphone is connected."}});
    try {
        f.await(recorder->failStart());
        FAIL() << "failStart returned";
    } catch (const AurenError& error) {
        EXPECT_STREQ(error.what(), "Audio capture did not start: No microphone is connected.");
    }
    const auto status = statusFile(recorder->archive()->directory());
    ASSERT_TRUE(status.exit.has_value());
    EXPECT_EQ(status.exit->archiveStatus, "failed");
    EXPECT_EQ(status.exit->reason, StopReason::startFailed);
    EXPECT_EQ(status.exit->message, "No microphone is connected.");
    EXPECT_EQ(SessionArchive::readManifest(recorder->archive()->directory(), testsupport::testEnv()).status, "failed");

    RecorderFixture g;  // no start failure journaled
    auto quiet = g.make(g.options(), g.dependencies());
    try {
        g.await(quiet->failStart());
        FAIL() << "failStart returned";
    } catch (const AurenError& error) {
        EXPECT_STREQ(error.what(), "Audio capture did not start: Audio capture stopped before any audio arrived.");
    }
    EXPECT_EQ(statusFile(quiet->archive()->directory()).exit->message, "Audio capture stopped before any audio arrived.");
}

// A cancelled recorder ends by throwing CancellationError, and by then the cleanup must be
// complete: live.json gone, the control folder empty, the writer lock free and the exit wait
// finished with no retry going on.
TEST(RecorderCapture, AnExitThatIsWrittenFreesEverything) {
    RecorderFixture f;
    auto d = f.dependencies();
    d.exitStatusWait = std::make_shared<ExitStatusWait>();
    auto recorder = f.make(f.options(), d);
    const auto folder = recorder->archive()->directory();
    // The request is put in place before the exit begins, so it can only be answered by the exit
    // itself. It must end up in handledRequests rather than be deleted unanswered.
    std::filesystem::create_directories(folder / "control");
    const std::string request = newUUIDString();
    writeFile(folder / "control" / (request + ".json"),
              AurenJSON::encode(requestJSON(request, recorder->archive()->id(), "pause"), true));
    try {
        f.await(recorder->finishCancelled("incomplete"));
        FAIL() << "finishCancelled returned";
    } catch (const CancellationError&) {
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "live.json"));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "control"));
    EXPECT_TRUE(writerLockFree(folder));
    EXPECT_TRUE(d.exitStatusWait->finished());
    EXPECT_FALSE(d.exitStatusWait->retrying());
    const auto stopped = eventsOf(folder, MeetingEventKind::captureStopped);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].details, (std::map<std::string, std::string>{{"cancelled", "true"}}));
    const auto status = statusFile(folder);
    EXPECT_EQ(status.exit->message, "Cancelled.");
    ASSERT_EQ(status.handledRequests.size(), 1u);  // answered by the last pass before the marker
    EXPECT_EQ(status.handledRequests[0].message, "The recorder is already stopping.");
}

}  // namespace RecorderCaptureTests
}  // namespace auren
