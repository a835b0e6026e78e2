/*
 * Drives a recorder through its start, its run loop and single inputs, with clock, timer, power,
 * devices and captures faked by the fixture. Tasks are launched on the fixture's main executor and
 * move on only while the test pumps or drives it, so each test decides what is in place before a
 * pass runs. Results are read from the state machine, the event journal and status.json. Tests
 * that launch the loop without `start` run the pump themselves.
 */
#include <gtest/gtest.h>

#include "AurenAudio/Recording/ChunkWriterBatch.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Control/ManualStopSource.hpp"
#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"
#include "ControlTestSupport.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderRunTests {

using namespace testsupport;

// The capture's start callback notes how many speech sessions exist at that moment. Two, one for
// the microphone and one for the system audio, shows that both were prepared before the capture
// began.
TEST(RecorderRun, StartPreparesEachLiveTrackBeforeTheCaptureStartsAndJournalsEpochZero) {
    RecorderFixture f;
    auto o = f.options(AudioSource::microphoneAndSystem);
    // Live speech is wanted here: the test counts the sessions made for it.
    o.recordOnly = false;
    auto capture = std::make_shared<FakeCapture>();
    std::size_t preparedAtStart = 0;
    capture->onStart = [&] { preparedAtStart = f.speech.sessions().size(); };
    f.captures.push_back(capture);
    auto recorder = f.make(o, f.dependencies());
    f.await(recorder->start());
    EXPECT_EQ(preparedAtStart, 2u);
    ASSERT_EQ(capture->startCount(), 1);
    EXPECT_EQ(capture->requests[0].timelineOffset, 0.0);
    const auto started = eventsOf(recorder->archive()->directory(), MeetingEventKind::captureStarted);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].details.at("epoch"), "0");
    EXPECT_EQ(started[0].details.at("timelineOffset"), "0");
    // The recorder is never run to a stop here, so the test ends the live tracks itself.
    for (const auto& [name, track] : recorder->live()) track->cancel();
}

// Three ways for a start to fail share one ending: a startFailed event, a manifest marked failed,
// an exit record with the same message, and one restore of the stop source. They differ in what
// the caller catches.
TEST(RecorderRun, AStartThatFailsEndsThroughTheFailurePath) {
    struct Case {
        std::string name;
        FakeCapture::Behaviour start;
        bool cancel;
        std::string exitMessage;
        bool cancelled;
    };
    const std::vector<Case> cases{
        {"cancelled before capture", FakeCapture::Behaviour::hang, true, "Cancelled before capture started.", true},
        {"a start that throws", FakeCapture::Behaviour::fail, false, "The capture failed.", false},
        {"a start that hangs", FakeCapture::Behaviour::hang, false, "Audio capture did not start within 0.2 s.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        auto d = f.dependencies();
        // This limit bounds the hanging start and appears in its message: 200 ms is reported as
        // 0.2 s.
        d.tuning.restartLimit = 200ms;
        auto capture = std::make_shared<FakeCapture>();
        capture->startBehaviour = c.start;
        f.captures.push_back(capture);
        auto recorder = f.make(f.options(), d);
        const auto running = launch(f.main, recorder->start());
        // Waits until the capture has been asked to start, so the cancellation below lands while
        // that start is hanging.
        ASSERT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1; }));
        if (c.cancel) running.cancel();
        ASSERT_TRUE(f.driveUntil([&] { return running.isFinished(); }, 50ms));
        bool cancellation = false;
        std::string description;
        try {
            running.get();
            ADD_FAILURE() << "start succeeded";
        } catch (const CancellationError&) {
            // Only the type is noted for a cancellation; its wording is checked below in the
            // journal and the exit record.
            cancellation = true;
        } catch (const std::exception& error) {
            description = error.what();
        }
        EXPECT_EQ(cancellation, c.cancelled);
        if (!c.cancelled) {
            EXPECT_EQ(description, c.exitMessage);
        }
        const auto folder = recorder->archive()->directory();
        const auto failed = eventsOf(folder, MeetingEventKind::startFailed);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].details.at("error"), c.exitMessage);
        // The key is present only for a cancellation, so a reader of the journal can tell it from
        // a capture that failed.
        EXPECT_EQ(failed[0].details.contains("cancelled"), c.cancelled);
        EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, "failed");
        const auto status = statusFile(folder);
        EXPECT_EQ(status.phase, RecorderPhase::exited);
        EXPECT_EQ(status.exit->message, c.exitMessage);
        EXPECT_EQ(status.exit->reason, StopReason::startFailed);
        EXPECT_EQ(f.stop->restores, 1);
        // The recorder gave up while the capture was still starting. Once that start is let
        // through, the late capture must still be stopped, or it would go on running with no
        // recorder behind it.
        if (c.start == FakeCapture::Behaviour::hang) {
            capture->releaseStart();
            EXPECT_TRUE(f.pumpUntil([&] { return capture->stopCount() >= 1; }));
        }
    }
}

// Each condition is set up before the loop is launched, so no wake-up is needed to notice it. The
// expected stop reason shows which input was taken.
TEST(RecorderRun, TheFirstPassTicksAndFeedsWhatIsAlreadyThere) {
    struct Case {
        std::string name;
        std::function<void(RecorderFixture&, RecordingOptions&, const std::filesystem::path&)> setUp;
        StopReason reason;
    };
    const std::string requestID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const std::vector<Case> cases{
        {"a duration already reached",
         [](RecorderFixture& f, RecordingOptions&, const std::filesystem::path&) { f.clock->set(5); },
         StopReason::duration},
        {"a stop request file",
         [](RecorderFixture&, RecordingOptions&, const std::filesystem::path& folder) {
             writeFile(folder / "stop.request", "");
         },
         StopReason::requested},
        {"a control request",
         [&](RecorderFixture&, RecordingOptions&, const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder / "control");
             // The request must name its session, whose id is the folder's name without its
             // extension.
             const auto id = folder.filename().replace_extension().string();
             writeFile(folder / "control" / (requestID + ".json"),
                       AurenJSON::encode(requestJSON(requestID, id, "stop"), true));
         },
         StopReason::requested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        auto o = f.options();
        o.duration = 1.0;
        auto recorder = f.make(o, f.dependencies());
        const auto folder = recorder->archive()->directory();
        c.setUp(f, o, folder);
        const auto writing = runPump(recorder);
        // Taken before the loop runs; a higher sequence afterwards proves that the loop wrote
        // status.json again.
        const auto before = statusFile(folder).sequence;
        const auto running = launch(f.main, recorder->runLoop());
        ASSERT_TRUE(f.driveUntil([&] { return running.isFinished(); }));
        running.get();
        EXPECT_EQ(recorder->machine().stopReason(), c.reason);
        EXPECT_GT(statusFile(folder).sequence, before);
        if (c.name == "a stop request file") {
            // The loop reads the stop request but leaves the file in place.
            EXPECT_TRUE(std::filesystem::exists(folder / "stop.request"));
        }
        if (c.name == "a control request") {
            // The request is acknowledged once, under its own id, which is how its sender can find
            // the answer in status.json.
            const auto acks = statusFile(folder).handledRequests;
            ASSERT_EQ(acks.size(), 1u);
            EXPECT_EQ(acks[0].id, requestID);
        }
    }
}

// Once the loop waits for its next tick, a request in the control folder or
// a stop from the stop source wakes it: it acts with the timer standing still.
// A duration too far off for the timer's clock leaves it waiting all the same.
TEST(RecorderRun, ARequestOrAStopWakesTheLoopBeforeItsNextTick) {
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path& folder)> deliver;
        std::optional<double> duration;
    };
    const std::string requestID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // The stop case's lambda captures this variable by reference, so it reaches the source made
    // for the current round of the loop below.
    std::shared_ptr<ManualStopSource> manual;  // each case's own
    const auto controlRequest = [&](const std::filesystem::path& folder) {
        const auto id = folder.filename().replace_extension().string();
        writeFile(folder / "control" / (requestID + ".json"), AurenJSON::encode(requestJSON(requestID, id, "stop"), true));
    };
    const std::vector<Case> cases{
        {"a control request", controlRequest, std::nullopt},
        {"a stop from the app", [&](const std::filesystem::path&) { manual->requestStop(); }, std::nullopt},
        {"a control request, 1e10 s to go", controlRequest, 1e10},
        {"a control request, 1e300 s to go", controlRequest, 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        manual = std::make_shared<ManualStopSource>();
        auto d = f.dependencies();
        d.stop = manual;
        auto o = f.options();
        o.duration = c.duration;
        auto recorder = f.make(o, std::move(d));
        const auto folder = recorder->archive()->directory();
        // Made before the loop starts, so the delivery only adds a file to a folder that is
        // already there.
        std::filesystem::create_directories(folder / "control");
        const auto writing = runPump(recorder);
        const auto running = launch(f.main, recorder->runLoop());
        // The first pass is over once the loop has set its deadline.
        ASSERT_TRUE(f.pumpUntil([&] { return f.timer->pendingCount() > 0; }));
        f.main->runUntilIdle();
        // Proves that nothing has stopped the recording yet, so the stop seen below can only come
        // from the delivery.
        ASSERT_FALSE(recorder->machine().stopReason());
        c.deliver(folder);
        // Pumped rather than driven, because the stop must arrive without the timer being moved.
        // Only the rest of the shutdown is driven.
        ASSERT_TRUE(f.pumpUntil([&] { return recorder->machine().stopReason().has_value(); }));
        EXPECT_EQ(recorder->machine().stopReason(), StopReason::requested);
        ASSERT_TRUE(f.driveUntil([&] { return running.isFinished(); }));
        running.get();
        for (auto& capture : f.made) capture->stream->finish();
    }
}

// Two sleep notices waiting together must each be answered with their own token, in order. A wake
// noticed late is journalled at the time it happened, not at the time it was seen.
TEST(RecorderRun, SleepNoticesAreAnsweredByTheirTokensAndALateWakeIsDatedBack) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    const auto folder = recorder->archive()->directory();
    const auto writing = runPump(recorder);
    f.clock->set(100);
    f.power->events = {TimedPowerEvent(PowerEvent::willSleep(7), 0), TimedPowerEvent(PowerEvent::willSleep(9), 0)};
    const auto running = launch(f.main, recorder->runLoop());
    ASSERT_TRUE(f.driveUntil([&] { return f.power->allowed.size() == 2; }));
    EXPECT_EQ(f.power->allowed, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(recorder->machine().phase(), RecorderPhase::sleeping);

    f.clock->set(200);
    // The wake is 3 s old when it is read at 200 s, so the journal must say 197.0.
    f.power->events = {TimedPowerEvent(PowerEvent::didWake(), 3)};
    ASSERT_TRUE(f.driveUntil([&] { return !eventsOf(folder, MeetingEventKind::didWake).empty(); }));
    const auto woke = eventsOf(folder, MeetingEventKind::didWake);
    EXPECT_EQ(woke[0].details.at("at"), "197.0");
    f.stop->stop = true;
    ASSERT_TRUE(f.driveUntil([&] { return running.isFinished(); }));
    running.get();
    for (auto& capture : f.made) capture->stream->finish();
}

}  // namespace RecorderRunTests
}  // namespace auren

namespace auren {
namespace RecorderRunTests {

using namespace testsupport;

// The loop is never run; its decision is asked for directly. The lid matters when the recording
// uses the built-in microphone, either chosen outright or as the system default. An external
// default, or a recording without a microphone, is not affected.
TEST(RecorderRun, ClosingTheLidMattersOnlyWhenItTakesTheMicrophone) {
    struct Case {
        std::string name;
        AudioSource source;
        MicrophoneSelection microphone;
        bool externalDefault;
        bool drops;
    };
    const std::vector<Case> cases{
        {"the built-in microphone alone", AudioSource::microphone, MicrophoneSelection::builtIn, false, true},
        {"mic+system on the built-in default", AudioSource::microphoneAndSystem, MicrophoneSelection::systemDefault,
         false, true},
        {"mic+system on an external default", AudioSource::microphoneAndSystem, MicrophoneSelection::systemDefault,
         true, false},
        {"system audio", AudioSource::system, MicrophoneSelection::systemDefault, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        if (c.externalDefault) f.devices.systemDefault = InputDevice{5, "USBHeadset", "USB Headset"};
        auto o = f.options(c.source);
        o.microphone = c.microphone;
        auto recorder = f.make(o, f.dependencies());
        EXPECT_EQ(recorder->loop().closingLidDropsMicrophone(), c.drops);
    }
}

// An open lid is not enough by itself: the microphone counts as back only when the lid is open and
// an input device can be found.
TEST(RecorderRun, OpeningTheLidMattersOnlyWhenItBringsTheMicrophoneBack) {
    struct Case {
        std::string name;
        bool lidOpen;
        bool devicesLeft;
        bool stillMissing;
    };
    const std::vector<Case> cases{
        {"the lid still closed", false, true, true},
        {"the lid open", true, true, false},
        {"the lid open without any microphone", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        auto o = f.options(AudioSource::microphoneAndSystem);
        o.microphone = MicrophoneSelection::builtIn;
        auto recorder = f.make(o, f.dependencies());
        // Starts the epoch with the system track alone, which puts the machine in the state the
        // question is about; the assertion below confirms it.
        f.await(recorder->apply(RecorderInput::CaptureStarted{0, {"system"}, 0, true}));
        ASSERT_TRUE(recorder->machine().microphoneMissing());
        f.power->lidOpen = c.lidOpen;
        // An empty device list stands for a machine with no microphone to go back to.
        if (!c.devicesLeft) f.devices = InputDevices{};
        EXPECT_EQ(recorder->loop().microphoneStillMissing(), c.stillMissing);
    }
}

// The loop must end by itself when chunks cannot be written, rather than go on recording audio
// that is lost. It returns normally and sets no stop reason, so a caller cannot learn of the
// failure from either.
TEST(RecorderRun, AFailingChunkWriterEndsTheLoop) {
    RecorderFixture f;
    auto capture = std::make_shared<FakeCapture>();
    f.captures.push_back(capture);
    auto recorder = f.make(f.options(), f.dependencies());
    const auto folder = recorder->archive()->directory();
    std::filesystem::remove_all(folder / "audio");
    // A plain file where the audio folder belongs makes every chunk path beneath it impossible to
    // create. It is put there before `start`, ahead of any audio.
    writeFile(folder / "audio", "not a folder");
    f.await(recorder->start());
    const auto running = launch(f.main, recorder->runLoop());
    // A batch's worth of frames wakes the writer.
    for (int step = 0; step < static_cast<int>(ChunkWriterBatch::frames); ++step) {
        capture->stream->offer(
            CapturedAudio{"mic", PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1), false, std::nullopt});
    }
    ASSERT_TRUE(f.driveUntil([&] { return running.isFinished(); }));
    running.get();
    EXPECT_FALSE(recorder->machine().stopReason().has_value());
    capture->stream->finish();
}

// Applying one input can start a capture, which yields a further input of its own. That one must
// wait until the effects of the first are done, or the journal would show the device change before
// the wake that caused it.
TEST(RecorderRun, AStartedCapturesInputIsFedAfterTheRestOfItsBatch) {
    RecorderFixture f;
    auto o = f.options(AudioSource::microphoneAndSystem);
    o.microphone = MicrophoneSelection::builtIn;
    auto recorder = f.make(o, f.dependencies());
    const auto writing = runPump(recorder);
    // Epoch 0 is only announced to the machine, without a real capture behind it. That is why a
    // single capture has been made by the end: the one started by the wake.
    f.await(recorder->apply(RecorderInput::CaptureStarted{0, {"mic", "system"}, 0, false}));
    f.await(recorder->apply(RecorderInput::WillSleep{10}));
    // The wake restarts capture; the lid is closed by then, so the new epoch
    // records the system audio alone, which its CaptureStarted journals.
    f.power->lidOpen = false;
    RecorderInput wake = RecorderInput::DidWake{20, true};
    f.await(recorder->apply(std::move(wake)));
    const auto folder = recorder->archive()->directory();
    const auto woke = eventsOf(folder, MeetingEventKind::didWake);
    const auto changed = eventsOf(folder, MeetingEventKind::deviceChanged);
    ASSERT_EQ(woke.size(), 1u);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].details.at("reason"), "builtInMicrophoneLidClosed");
    // Sequence numbers give the journal's order, so this is the check that the wake was written
    // first.
    EXPECT_LT(woke[0].sequence, changed[0].sequence);
    ASSERT_EQ(f.made.size(), 1u);
    EXPECT_EQ(f.made[0]->requests.at(0).source, AudioSource::system);
    f.made[0]->stream->finish();
}

// The task is cancelled before the executor is pumped, so the input must not reach the machine: a
// duration that has elapsed would otherwise leave a stop reason. The recorder remembers the
// cancellation instead.
TEST(RecorderRun, ACancelledApplyLeavesTheMachineAlone) {
    RecorderFixture f;
    auto recorder = f.make(f.options(), f.dependencies());
    RecorderInput input = RecorderInput::DurationElapsed{5};
    const auto running = launch(f.main, recorder->apply(std::move(input)));
    running.cancel();
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_FALSE(recorder->machine().stopReason().has_value());
    EXPECT_TRUE(recorder->cancelled());
}

}  // namespace RecorderRunTests
}  // namespace auren
