/*
 * Checks how a recording is validated, run, stopped and closed, with real session folders but fake
 * captures, fake speech and clocks moved by hand. Validation and the reading of stop reasons are
 * called directly. The other tests launch the workflow on the fixture's manual executor, whose
 * jobs run only while a test pumps it, so each test decides when audio arrives, when time passes
 * and when jobs run. Results are read from the outcome or the thrown error, and from the files,
 * locks and fakes left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Control/ManualStopSource.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecordingWorkflowRunTests {

using namespace testsupport;

TEST(RecordingWorkflow, ValidationAcceptsTheEdgesAndNormalizes) {
    RecorderFixture f;
    struct Case {
        const char* name;
        AudioSource source;
        std::function<void(RecordingOptions&)> change;
        // The exact error text, or none when the options must pass.
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"no duration", AudioSource::microphone, [](RecordingOptions& o) { o.duration = std::nullopt; }, {}},
        {"--app with system audio", AudioSource::system,
         [](RecordingOptions& o) { o.applicationBundleID = "org.example.call"; }, {}},
        {"--app with both sources", AudioSource::microphoneAndSystem,
         [](RecordingOptions& o) { o.applicationBundleID = "org.example.call"; }, {}},
        {"others in the room with system audio alone", AudioSource::system,
         [](RecordingOptions& o) { o.othersInRoom = true; }, "--others-in-room applies to mic+system recordings."},
        {"others in the room with both sources", AudioSource::microphoneAndSystem,
         [](RecordingOptions& o) { o.othersInRoom = true; }, {}},
        {"one speaker", AudioSource::microphone, [](RecordingOptions& o) { o.expectedSpeakers = 1; }, {}},
        {"twenty speakers", AudioSource::microphone, [](RecordingOptions& o) { o.expectedSpeakers = 20; }, {}},
        {"the live language first, written loosely", AudioSource::microphone,
         [](RecordingOptions& o) { o.languages = {" en_ca ", "fr-CA"}; }, {}},
        {"two entries of one language", AudioSource::microphone,
         [](RecordingOptions& o) { o.languages = {"en-CA", "en-US"}; },
         "en-CA and en-US are the same language; list one of them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = f.options(c.source);
        c.change(o);
        // Both outcomes are checked whichever way it goes: options that pass although a refusal is
        // named fail the first check, and an unexpected error fails in the handler, where its text
        // is compared with no refusal.
        try {
            const auto valid = RecordingWorkflow::validated(o);
            EXPECT_FALSE(c.refusal.has_value());
            // Of the cases that list languages, just the loosely written pair may get this far: "
            // en_ca " has to come back as "en-CA". The pair en-CA and en-US must have thrown
            // before.
            if (!o.languages.empty()) {
                EXPECT_EQ(valid.languages, (std::vector<std::string>{"en-CA", "fr-CA"}));
            }
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(std::optional<std::string>(error.what()), c.refusal);
        }
    }
    // Entries are trimmed and empty ones dropped, but repeats stay: three entries go in and two
    // equal ones come out.
    auto o = f.options();
    o.vocabulary = {"  Kubernetes\n", "", "Kubernetes"};
    EXPECT_EQ(RecordingWorkflow::validated(o).vocabulary, (std::vector<std::string>{"Kubernetes", "Kubernetes"}));
}

TEST(RecordingWorkflow, TheRecordedStopReasonIsThatOfTheLastCaptureStop) {
    struct Case {
        const char* name;
        std::vector<std::map<std::string, std::string>> stops;  // captureStopped details, in order
        std::optional<StopReason> reason;
    };
    // In the last case the later stop carries no reason, so the answer is none; falling back to
    // the earlier "duration" would be wrong.
    const std::vector<Case> cases{
        {"no capture stop", {}, std::nullopt},
        {"one with a reason", {{{"reason", "duration"}, {"transcriptionErrors", ""}}}, StopReason::duration},
        {"the last one decides", {{{"reason", "duration"}}, {{"reason", "signal"}}}, StopReason::signal},
        {"the last one has no reason", {{{"reason", "duration"}}, {{"cancelled", "true"}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                                  .source = AudioSource::microphone,
                                                                  .locale = "en-CA",
                                                                  .backend = SpeechBackend::speech,
                                                                  .env = testsupport::testEnv()});
        archive->recordEvent(MeetingEventKind::captureStarted, {{"epoch", "0"}});
        for (const auto& details : c.stops) archive->recordEvent(MeetingEventKind::captureStopped, details);
        archive->recordEvent(MeetingEventKind::resumed, {{"reason", "user"}});  // a later event of another kind
        EXPECT_EQ(RecordingWorkflow::recordedStopReason(archive->directory(), testsupport::testEnv()), c.reason);
    }
    TemporaryFolder nothing;
    // A folder that does not exist gives no reason rather than an error.
    EXPECT_FALSE(RecordingWorkflow::recordedStopReason(nothing.path() / "missing", testsupport::testEnv()).has_value());
}

// A recording of "mic+system" with live transcription, run from options to
// outcome while the hand-moved clocks go on in 0.1 s steps and both tracks
// get audio for its first two seconds.
struct WorkflowRig {
    // Declared first because `d` and `o` are built from it, and destroyed last because the
    // callbacks in `d` point into it.
    RecorderFixture f;
    RecordingDependencies d = f.dependencies();
    RecordingOptions o = f.options(AudioSource::microphoneAndSystem);
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    // Guards `phases`; it is separate from the fixture's own mutex, which guards the messages and
    // captures.
    std::mutex mutex;
    std::vector<RecorderPhase> phases;
    std::atomic<int> made{0};
    // Runs once in `run`, after the capture's start was called and before the first audio; a test
    // can use it to disturb the session folder.
    std::function<void()> onceCapturing = [] {};

    // The callbacks set here keep a pointer to the rig, so it has to outlive the recording. Tests
    // adjust `o` and `d` after this and before `run`.
    WorkflowRig() {
        o.recordOnly = false;
        // Ten steps of 0.1 s, well inside the 20 steps that bring audio.
        o.duration = 1.0;
        d.power = nullptr;  // no power monitor: the lid counts as open
        d.statusObserver = [this](const RecorderStatus& status) {
            std::lock_guard lock(mutex);
            // Many statuses can carry the same phase. Keeping just the changes makes the expected
            // list independent of how often a status is published.
            if (phases.empty() || phases.back() != status.phase) phases.push_back(status.phase);
        };
        d.postProcess = [](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                           RecordingDependencies::ProgressCallback, std::stop_token) {
            PostProcessingRecord record;
            record.state = PostProcessingState::succeeded;
            return record;
        };
        f.speech.configure = [this](FakeSpeechSession& session) {
            // The text goes by the order in which sessions are configured, not by track name: the
            // first gets "MIC", any later one "SYSTEM".
            session.finishResult = {segment(made++ == 0 ? "MIC" : "SYSTEM", 0.2, 0.8)};
        };
        // Without this the fixture would hand out a capture of its own making, and the rig could
        // neither feed it nor see it start.
        f.captures.push_back(capture);
    }

    LaunchedTask<RecordingOutcome> run() {
        auto running = launch(f.main, RecordingWorkflow::run(o, d));
        // A run that fails before its capture starts also ends this wait, instead of using up the
        // 30 s of `pumpUntil`.
        EXPECT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1 || running.isFinished(); }));
        onceCapturing();
        // At most 40 steps, so 4 s of hand-moved time; a run that ends sooner leaves the loop.
        for (int step = 0; step < 40 && !running.isFinished(); ++step) {
            if (step < 20) {
                for (const auto* track : {"mic", "system"}) {
                    // 4800 samples at 48000 Hz last 0.1 s, and each frame is stamped with the time
                    // of its step, so step 7 covers 0.7 to 0.8 s and the frames join without a
                    // gap.
                    capture->stream->offer(CapturedAudio{
                        track, PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1), false, std::nullopt});
                }
            }
            // Both clocks move by the same amount, after the audio of the step is offered, so
            // session time and timer deadlines stay in line.
            f.clock->advance(0.1);
            f.timer->advance(100ms);
            f.pumpUntil([&] { return f.main->pendingCount() == 0; });
            // Real time for the pool's threads, whose work does not follow the hand-moved clocks.
            std::this_thread::sleep_for(5ms);
        }
        // The clocks stand still from here on, so what is left of the run must finish by pumping
        // alone.
        EXPECT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
        return running;
    }
};

TEST(RecordingWorkflow, ARecordingWithLiveTextRunsFromOptionsToOutcome) {
    WorkflowRig rig;
    rig.o.sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const auto outcome = rig.run().get();
    // The id was given in lower case; the outcome and the folder name both carry it in upper case.
    EXPECT_EQ(outcome.sessionID, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(outcome.directory.filename(), "0F8FAD5B-D9CB-469F-A165-70867728950E.auren");
    EXPECT_EQ(outcome.archiveStatus, "complete");
    EXPECT_EQ(outcome.stopReason, StopReason::duration);
    ASSERT_TRUE(outcome.transcriptID.has_value());
    // The session folder itself must name the same transcript as the outcome does.
    EXPECT_EQ(SessionArchive::currentTranscriptID(outcome.directory, testsupport::testEnv()), outcome.transcriptID);
    const auto transcript =
        AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
    EXPECT_EQ(idsOf(transcript.segments), (std::vector<std::string>{"MIC", "SYSTEM"}));
    EXPECT_EQ(RecordingWorkflow::recordedStopReason(outcome.directory, testsupport::testEnv()), StopReason::duration);
    EXPECT_EQ(outcome.postProcessing->state, PostProcessingState::succeeded);
    EXPECT_EQ(rig.phases, (std::vector<RecorderPhase>{RecorderPhase::starting, RecorderPhase::recording,
                                                      RecorderPhase::stopping, RecorderPhase::transcribing,
                                                      RecorderPhase::postprocessing, RecorderPhase::exited}));
    EXPECT_EQ(rig.f.stop->restores, 1);
    // Both assertions taken and given back.
    ASSERT_EQ(rig.f.assertions.size(), 1u);  // the display assertion of these fakes is none
    EXPECT_TRUE(rig.f.assertions[0]->released);
    const auto messages = rig.f.messagesSoFar();
    // The first three messages are fixed in text and order; more may follow.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3),
              (std::vector<std::string>{"Recording " + outcome.sessionID + ": Standup",
                                        "Audio archive: " + outcome.directory.string(),
                                        "Press Ctrl-C to stop. Source labels identify tracks, not individual speakers."}));
    EXPECT_TRUE(writerLockFree(outcome.directory));
}

// The session folder is made through the file layer of the recording's
// services (its seams), not the host's.
TEST(RecordingWorkflow, TheSessionFolderIsMadeThroughTheServicesEnvironment) {
    WorkflowRig rig;
    // A fixed id makes the folder's name known beforehand, so that it can be looked for in the
    // log.
    rig.o.sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    // Replaced before the run starts, since the folder is created early in it.
    rig.d.services.env = env;
    const auto outcome = rig.run().get();
    EXPECT_EQ(outcome.archiveStatus, "complete");
    const auto log = plan.log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const FaultPlan::LogEntry& entry) {
                               return entry.entry == "0F8FAD5B-D9CB-469F-A165-70867728950E.auren";
                           }),
              log.end());
}

// The workflow wraps the stop source it is given; a stop from the app still
// wakes the run loop while its timer stands still, and the recording ends
// as asked.
TEST(RecordingWorkflow, AStopFromTheAppWakesTheRunLoopBeforeItsNextTick) {
    WorkflowRig rig;
    // With no duration set, the recording has no end of its own and the stop request has to end
    // it.
    rig.o.duration.reset();
    const auto manual = std::make_shared<ManualStopSource>();
    rig.d.stop = manual;
    // Reads the last phase under the rig's mutex; before the first status it counts as starting.
    const auto phase = [&] {
        std::lock_guard lock(rig.mutex);
        return rig.phases.empty() ? RecorderPhase::starting : rig.phases.back();
    };
    // Not `rig.run()`, whose loop would go on moving the timer and so hide a stop that waits for a
    // tick.
    auto running = launch(rig.f.main, RecordingWorkflow::run(rig.o, rig.d));
    ASSERT_TRUE(rig.f.pumpUntil([&] { return rig.capture->startCount() == 1 || running.isFinished(); }));
    // Audio on both tracks until the recorder says it records.
    for (int step = 0; step < 40 && phase() != RecorderPhase::recording && !running.isFinished(); ++step) {
        for (const auto* track : {"mic", "system"}) {
            rig.capture->stream->offer(CapturedAudio{
                track, PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1), false, std::nullopt});
        }
        rig.f.clock->advance(0.1);
        rig.f.timer->advance(100ms);
        rig.f.pumpUntil([&] { return rig.f.main->pendingCount() == 0; });
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(phase(), RecorderPhase::recording);
    // The loop waits for its next tick now.
    rig.f.main->runUntilIdle();
    // A wait pending on the timer shows that there is a deadline the stop must not need.
    ASSERT_GT(rig.f.timer->pendingCount(), 0u);
    manual->requestStop();
    // `pumpUntil` runs jobs but leaves the timer alone, so the phase can change here without any
    // tick having come.
    EXPECT_TRUE(rig.f.pumpUntil([&] { return phase() != RecorderPhase::recording; }))
        << "the stop waited for the next tick";
    // The wake is proven by now, so the timer may move again for whatever the closing steps wait
    // on.
    ASSERT_TRUE(rig.f.driveUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(running.get().stopReason, StopReason::requested);
}

TEST(RecordingWorkflow, AStopPathThatFailsLeavesAnExitRecordAndThrows) {
    WorkflowRig rig;
    std::filesystem::path folder;
    // The transcript cannot be saved: its folder is a file.
    rig.onceCapturing = [&] {
        // The root holds a single entry at this point, the new session folder.
        for (const auto& entry : std::filesystem::directory_iterator(rig.f.root.path())) folder = entry.path();
        std::filesystem::remove_all(SessionPaths::transcripts(folder));
        writeFile(SessionPaths::transcripts(folder), "in the way");
    };
    const auto running = rig.run();
    std::string error;
    try {
        // The error of the run is rethrown here; its text is kept to compare with the exit record.
        running.get();
        FAIL() << "the recording succeeded";
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, "transcriptionIncomplete");
    const auto exit = statusFile(folder).exit;
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->archiveStatus, "transcriptionIncomplete");
    // The record keeps why the capture stopped, the duration, apart from the error that came after
    // it, which goes into the message.
    EXPECT_EQ(exit->reason, StopReason::duration);
    EXPECT_EQ(exit->message, error);
    // Saving failed before post-processing, so the record has no entry for it.
    EXPECT_FALSE(exit->postprocessing.has_value());
    // A failed run gives back the same things as a good one: the signal handlers, the power
    // assertion and the writer lock.
    EXPECT_EQ(rig.f.stop->restores, 1);
    ASSERT_EQ(rig.f.assertions.size(), 1u);
    EXPECT_TRUE(rig.f.assertions[0]->released);
    EXPECT_TRUE(writerLockFree(folder));
}

TEST(RecordingWorkflow, WithoutAPowerMonitorTheLidCountsAsOpen) {
    // The built-in microphone alone: a closed lid leaves nothing to record.
    // A disk too full to start shows that planning went past the lid.
    struct Case {
        const char* name;
        bool monitor;
        bool refusedByThePlan;
    };
    for (const auto& c : {Case{"lid closed", true, true}, Case{"no monitor", false, false}}) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        // The lid is closed in both cases; in the second there is no monitor to report it.
        f.power->lidOpen = false;
        auto d = f.dependencies();
        if (!c.monitor) d.power = nullptr;
        // 1 MB free instead of the fixture's 100 GB, so a run that gets past the plan is still
        // refused.
        d.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{1'000'000});
        auto o = f.options(AudioSource::microphone);
        o.microphone = MicrophoneSelection::builtIn;
        try {
            // Nothing moves the timer during `await`, so the refusal must come without waiting on
            // it.
            f.await(RecordingWorkflow::run(o, d));
            ADD_FAILURE() << "the recording started";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            // Both refusals are of the same kind, so the message tells them apart: the plan's text
            // with the lid closed, another one without a monitor.
            EXPECT_EQ(std::string(error.what()) == EpochPlanning::unavailableMessage(o, f.devices), c.refusedByThePlan)
                << error.what();
        }
        // Either refusal leaves no session folder behind, and the signal handlers are restored
        // even though nothing was recorded.
        EXPECT_TRUE(std::filesystem::is_empty(f.root.path()));
        EXPECT_EQ(f.stop->restores, 1);
    }
}

}  // namespace RecordingWorkflowRunTests
}  // namespace auren
