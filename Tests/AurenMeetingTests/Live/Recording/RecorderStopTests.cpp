/*
 * Runs whole recordings through RecordingWorkflow::run with fake capture, speech, timers and stop
 * signal, and checks what happens between the stop and the exit. A test first adjusts the options,
 * dependencies and fake speech of a FakeRecording, because record() hands them to the workflow at
 * launch. record() then feeds ten steps of audio to both tracks, calls the test's hooks and sets
 * the stop; finish() drives the fixture until the task is done. The assertions compare the outcome
 * with what was left in the session folder, the statuses seen by the observer and the calls made
 * to the injected replay, follow and post-processing hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {
namespace RecorderStopTests {

using namespace testsupport;

// A recording of `tracks` through the workflow with one fake capture: a
// second of audio per track in 0.1 s steps while the clocks move, then
// `beforeStop`, then a stop asked by the app.
struct FakeRecording {
    // Declared first because the options and dependencies below are built from it; members are
    // destroyed in reverse order, so the fixture also outlives them.
    RecorderFixture f;
    RecordingOptions o = f.options(AudioSource::microphoneAndSystem);
    RecordingDependencies d = f.dependencies();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::vector<RecorderPhase> phases;
    std::vector<RecorderStatus> statuses;
    // Guards phases and statuses, which the status observer fills while a test may be reading
    // phases through phasesSoFar().
    std::mutex mutex;

    // The observer captures this, so the object must stay alive and in place while the workflow
    // can still report. The mutex member already rules out copying and moving it.
    FakeRecording() {
        o.recordOnly = false;
        // A fixed id lets folder() name the session folder before there is an outcome, or when a
        // cancelled run yields none.
        o.sessionID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
        f.stop->signal = false;
        d.statusObserver = [this](const RecorderStatus& status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            // Repeats of the current phase collapse into one entry: starting, starting, recording
            // is kept as starting, recording. A phase entered again later would appear a second
            // time, so the list shows the real transitions.
            if (phases.empty() || phases.back() != status.phase) phases.push_back(status.phase);
        };
    }

    std::filesystem::path folder() const { return SessionPaths::folder(*o.sessionID, o.root); }

    // Returns the running task with the stop already set, not a finished recording; the caller
    // still has to call finish(). firstFrame shifts the timestamps of the audio, and afterStep
    // receives the step number from 0 to 9 once that step's audio has been offered and the clocks
    // have moved.
    LaunchedTask<RecordingOutcome> record(const std::function<void()>& beforeStop = {}, double firstFrame = 0,
                                          const std::function<void(int step)>& afterStep = {}) {
        // Queued before the launch, since the workflow asks for its capture while starting.
        f.captures.push_back(capture);
        auto running = launch(f.main, RecordingWorkflow::run(o, d));
        // The stream is used right after this, so the capture must have started. The second
        // condition ends the wait early when the workflow has already finished without starting
        // it.
        EXPECT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1 || running.isFinished(); }));
        for (int step = 0; step < 10 && !running.isFinished(); ++step) {
            for (const std::string track : {"mic", "system"}) {
                // 4800 samples at 48000 Hz last 0.1 s, matching the step in the timestamp: with
                // firstFrame 100, step 3 is stamped 100.3.
                capture->stream->offer(CapturedAudio{
                    track, PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, firstFrame + step * 0.1), false,
                    std::nullopt});
            }
            // The clock and the timer move by the same 0.1 s as the audio, so time-based work in
            // the recorder sees a recording running at normal speed.
            f.clock->advance(0.1);
            f.timer->advance(100ms);
            f.pumpUntil([&] { return f.main->pendingCount() == 0; });
            // Gives work on other threads a little real time. It guarantees nothing about their
            // progress, so tests that depend on it wait explicitly in afterStep or beforeStop.
            std::this_thread::sleep_for(5ms);
            if (afterStep) afterStep(step);
        }
        // Runs while the meeting is still recording; whatever it sets up is in place before the
        // stop can be noticed.
        if (beforeStop) beforeStop();
        f.stop->stop = true;
        return running;
    }

    // False means the workflow did not end in time. Callers assert the result before get(), so a
    // hang fails the test at that point.
    bool finish(const LaunchedTask<RecordingOutcome>& running) {
        return f.driveUntil([&] { return running.isFinished(); }, 50ms);
    }

    // Returns a copy made under the lock, so the caller can search it while the observer keeps
    // appending.
    std::vector<RecorderPhase> phasesSoFar() {
        std::lock_guard lock(mutex);
        return phases;
    }
};

TEST(RecorderStop, TwoTracksNeverBehindGiveOneSortedRevisionAndHandOverToPostProcessing) {
    FakeRecording r;
    // The microphone's session is configured first and the system's second, so the call count
    // tells them apart. The count sits behind a shared pointer so that copies of the callback
    // share it. The microphone's segments are given out of order, 0.5 before 0.0, to make the
    // merge sort them.
    r.f.speech.configure = [calls = std::make_shared<int>(0)](FakeSpeechSession& session) {
        if ((*calls)++ == 0) {
            session.finishResult = {segment("m2", 0.5, 0.9, "again"), segment("m1", 0.0, 0.4, "first")};
        } else {
            session.finishResult = {segment("s1", 0.0, 0.3, "tie")};
        }
    };
    int hookCalls = 0;
    r.d.postProcess = [&hookCalls](const std::filesystem::path&, std::shared_ptr<ProcessingLease> lease,
                                   RecordingDependencies::ProgressCallback progress, std::stop_token) {
        ++hookCalls;
        EXPECT_TRUE(lease);
        progress(PostProcessingProgress{PostProcessingStage::render, std::nullopt, 0.5, "Rendering tracks\u2026"});
        progress(PostProcessingProgress{PostProcessingStage::diarize, std::nullopt, 0.9, "Labelling speakers\u2026"});
        PostProcessingRecord record;
        record.state = PostProcessingState::succeeded;
        return record;
    };
    // The status that reports the recording phase is written by a refresh whose reads run on the pool; on a
    // busy machine it can still be under way after the last step, so the stop waits for it.
    const auto running = r.record([&r] {
        EXPECT_TRUE(r.f.driveUntil([&r] {
            const auto phases = r.phasesSoFar();
            return std::find(phases.begin(), phases.end(), RecorderPhase::recording) != phases.end();
        }));
    });
    ASSERT_TRUE(r.finish(running));
    const auto outcome = running.get();
    EXPECT_EQ(outcome.archiveStatus, "complete");
    EXPECT_EQ(outcome.stopReason, StopReason::requested);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(r.phasesSoFar(), (std::vector<RecorderPhase>{RecorderPhase::starting, RecorderPhase::recording,
                                                          RecorderPhase::stopping, RecorderPhase::transcribing,
                                                          RecorderPhase::postprocessing, RecorderPhase::exited}));
    // The hook's last progress reached status.json before the exit.
    std::optional<PostProcessingProgress> last;
    // Statuses are stored in the order they arrived, so the last assignment leaves the newest
    // progress of the post-processing phase.
    for (const auto& status : r.statuses) {
        if (status.phase == RecorderPhase::postprocessing && status.progress) last = status.progress;
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->message, "Labelling speakers\u2026");

    ASSERT_TRUE(outcome.transcriptID.has_value());
    const auto transcript =
        AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& s : transcript.segments) order.emplace_back(s.text, s.track.value_or(""));
    // The starts are 0.0, 0.0 and 0.5. "first" and "tie" both start at 0.0, and the microphone's
    // comes first although it ends later (0.4 against 0.3), so the end time does not settle a tie.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{
                         {"first", "mic"}, {"tie", "system"}, {"again", "mic"}}));
    const auto stopped = eventsOf(outcome.directory, MeetingEventKind::captureStopped);
    ASSERT_EQ(stopped.size(), 1u);
    // Comparing the whole map also shows that a normal stop writes the error entry even when it is
    // empty, and adds no "cancelled" entry.
    EXPECT_EQ(stopped[0].details, (std::map<std::string, std::string>{{"transcriptionErrors", ""},
                                                                      {"reason", "requested"}}));
    const auto status = statusFile(outcome.directory);
    EXPECT_EQ(status.exit->archiveStatus, "complete");
    EXPECT_EQ(status.exit->postprocessing, PostProcessingState::succeeded);
}

TEST(RecorderStop, ATrackBehindIsReplayedFromItsSavedAudioAndAReplayCutShortIsNoted) {
    FakeRecording r;
    r.f.speech.failures = {{0, "Speech is not available."}};  // the microphone's first session: behind from 0
    std::vector<std::pair<std::string, double>> replays;
    r.d.replay = [&replays](const TrackReplayer::Request& request, std::stop_token) {
        replays.emplace_back(request.track, request.from);
        // Returns text and an error together, as a replay that got part of the way would. The text
        // must still reach the transcript while the error marks the archive as incomplete.
        return RecordingDependencies::Replayed{{segment("r1", 0.2, 0.6, "replayed")},
                                               "Speech did not respond within 4 s."};
    };
    const auto running = r.record();
    ASSERT_TRUE(r.finish(running));
    const auto outcome = running.get();
    // One entry, from 0.0: the system track kept up and is not replayed.
    EXPECT_EQ(replays, (std::vector<std::pair<std::string, double>>{{"mic", 0.0}}));
    const auto messages = r.f.messagesSoFar();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Processing saved mic audio\u2026"), messages.end());
    EXPECT_EQ(outcome.transcriptErrors, (std::vector<std::string>{"mic: Speech did not respond within 4 s."}));
    EXPECT_EQ(outcome.archiveStatus, "transcriptionIncomplete");
    EXPECT_EQ(SessionArchive::readManifest(outcome.directory,
                                           testsupport::testEnv()).status, "transcriptionIncomplete");
    const auto transcript =
        AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
    ASSERT_FALSE(transcript.segments.empty());
    EXPECT_EQ(transcript.segments[0].text, "replayed");
}

TEST(RecorderStop, ATrackThatFellBehindIsReplayedFromShortlyBeforeItsLastLiveText) {
    FakeRecording r;
    // Chunks are 0.1 s long, so two waiting chunks fit into 0.25 s and a third, making 0.3 s, does
    // not. The ten steps therefore overflow the stalled microphone's queue.
    r.d.tuning.liveQueueSeconds = 0.25;
    r.f.speech.configure = [calls = std::make_shared<int>(0)](FakeSpeechSession& session) {
        if ((*calls)++ != 0) return;
        // The microphone: live text to 100.1 s; then the recogniser stalls and the queue overflows.
        session.finalsOnAppend = {{0, segment("early", 0.0, 0.1, "early")}};
        session.finishResult = {segment("early", 0.0, 0.1, "early")};
        // Appends are counted from zero: 0 and 1 go through, and the third waits at the closed
        // door.
        session.holdAppendFrom = 2;
        session.appendDoor.close();
    };
    std::vector<std::pair<std::string, double>> replays;
    r.d.replay = [&replays](const TrackReplayer::Request& request, std::stop_token) {
        replays.emplace_back(request.track, request.from);
        return RecordingDependencies::Replayed{};
    };
    // The audio of each step reaches the recognisers before the next step's:
    // the system track keeps up, the microphone's third append stalls.
    const auto appended = [&](std::size_t session, std::size_t count) {
        EXPECT_TRUE(r.f.pumpUntil([&] {
            // The session may not have been made yet when the wait begins, hence the check before
            // its appends are counted.
            const auto made = r.f.speech.session(session);
            return made && made->appended().size() >= count;
        }));
    };
    // The door opens before the stop, so the held append can return and the microphone's session
    // can finish. The audio starts at 100 to show that replay positions are recording times, not
    // session times.
    const auto running = r.record([&] { r.f.speech.session(0)->appendDoor.open(); }, 100, [&](int step) {
        appended(1, static_cast<std::size_t>(step) + 1);
        // Capped at two because the third append is held: step 0 waits for one, step 1 for two,
        // and step 5 still for two.
        appended(0, std::min<std::size_t>(static_cast<std::size_t>(step) + 1, 2));
    });
    ASSERT_TRUE(r.finish(running));
    const auto outcome = running.get();
    ASSERT_EQ(replays.size(), 1u);
    EXPECT_EQ(replays[0].first, "mic");
    // The live text ended at 100.1 and the replay starts 2 s earlier, at 98.1. The tolerance
    // absorbs floating-point rounding.
    EXPECT_NEAR(replays[0].second, 98.1, 1e-6);
    EXPECT_TRUE(outcome.transcriptErrors.empty());
    // Having fallen behind does not by itself make the archive incomplete; a replay that returns
    // no error is enough to complete it.
    EXPECT_EQ(outcome.archiveStatus, "complete");
}

TEST(RecorderStop, ABusySessionSkipsPostProcessingWithItsReason) {
    FakeRecording r;
    int hookCalls = 0;
    r.d.postProcess = [&hookCalls](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                                   RecordingDependencies::ProgressCallback, std::stop_token) {
        ++hookCalls;
        return PostProcessingRecord{};
    };
    // Declared outside the callback so that the other process keeps the lock until the end of the
    // test, through the moment post-processing would begin.
    std::unique_ptr<LockHolderProcess> holder;
    // The lock is taken just before the stop, when the session folder already exists and the
    // recording has run undisturbed.
    const auto running = r.record([&] { holder = std::make_unique<LockHolderProcess>(r.folder() / ".processing.lock"); });
    ASSERT_TRUE(r.finish(running));
    const auto outcome = running.get();
    EXPECT_EQ(hookCalls, 0);
    const auto messages = r.f.messagesSoFar();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Another Murmel process is labelling this meeting."),
              messages.end());
    const auto status = statusFile(outcome.directory);
    // A skipped run is recorded as failed, with the reason in the message, although the hook was
    // not called. The status file and the outcome must agree on this.
    EXPECT_EQ(status.exit->postprocessing, PostProcessingState::failed);
    ASSERT_TRUE(status.exit->postprocessingMessage.has_value());
    // rfind with position 0 matches at the start of the text alone, so this is a prefix test that
    // leaves the rest of the message open.
    EXPECT_EQ(status.exit->postprocessingMessage->rfind("Speaker labelling was skipped: the session is busy", 0), 0u);
    ASSERT_TRUE(outcome.postProcessing.has_value());
    EXPECT_EQ(outcome.postProcessing->state, PostProcessingState::failed);
}

// The work that follows the saved audio runs one run at a time while the
// meeting records (this one lasts until it is stopped), on the session's
// folder; the stop asks it to end and awaits it, runs it once more with
// every chunk saved, and awaits that before post-processing.
TEST(RecorderStop, TheSavedAudioIsFollowedOneRunAtATimeAndOnceMoreBeforePostProcessing) {
    FakeRecording r;
    r.d.tuning.followSavedAudio = 200ms;
    struct Follow {
        std::mutex mutex;
        // The _any variant is needed because its wait accepts a stop token;
        // std::condition_variable has no such overload.
        std::condition_variable_any changed;
        std::vector<std::pair<std::filesystem::path, bool>> runs;  // session, ended
        int running = 0;
        int ended = 0;
    };
    const auto follow = std::make_shared<Follow>();
    r.d.followSavedAudio = [follow](const std::filesystem::path& session, bool ended, std::stop_token stop) {
        std::unique_lock lock(follow->mutex);
        follow->runs.emplace_back(session, ended);
        ++follow->running;
        follow->changed.notify_all();
        // The predicate is constantly false, so a notification cannot end the wait and a stop
        // request must. Waiting releases the mutex, which lets the test read the counters
        // meanwhile. The final run has ended set and returns at once.
        if (!ended) follow->changed.wait(lock, stop, [] { return false; });
        --follow->running;
        ++follow->ended;
    };
    std::optional<std::pair<int, int>> atPostProcessing;  // running, ended
    r.d.postProcess = [&](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                          RecordingDependencies::ProgressCallback, std::stop_token) {
        std::lock_guard lock(follow->mutex);
        atPostProcessing = {follow->running, follow->ended};
        return PostProcessingRecord{};
    };
    const auto running = r.record([&] {
        // Started once its interval passed, and left alone while it runs.
        EXPECT_TRUE(r.f.driveUntil([&] {
            std::lock_guard lock(follow->mutex);
            return follow->running == 1;
        }));
        // One second is five of the 200 ms intervals. If a run could start while another is in
        // progress, it would show up as an extra entry in runs.
        r.f.timer->advance(1s);
        r.f.pumpUntil([&] { return r.f.main->pendingCount() == 0; });
    });
    ASSERT_TRUE(r.finish(running));
    running.get();
    std::lock_guard lock(follow->mutex);
    EXPECT_EQ(follow->runs, (std::vector<std::pair<std::filesystem::path, bool>>{{r.folder(), false}, {r.folder(), true}}));
    // Taken inside the hook: both runs had ended and none was in progress. Had the stopped run not
    // been awaited, the first number would be 1; had the hook not run, the optional would be empty
    // and the comparison would fail.
    EXPECT_EQ(atPostProcessing, (std::pair<int, int>{0, 2}));
}

TEST(RecorderStop, CancelledWhileATrackFinishes) {
    FakeRecording r;
    // Applies to both sessions, which keeps the workflow in the transcribing phase until it is
    // cancelled.
    r.f.speech.configure = [](FakeSpeechSession& session) { session.finishHangs = true; };
    const auto running = r.record();
    // Cancelling before this phase is reached would test a cancelled recording or stop instead of
    // a cancelled finish.
    ASSERT_TRUE(r.f.driveUntil(
        [&] {
            const auto phases = r.phasesSoFar();
            return std::find(phases.begin(), phases.end(), RecorderPhase::transcribing) != phases.end();
        },
        50ms));
    running.cancel();
    ASSERT_TRUE(r.finish(running));
    EXPECT_THROW(running.get(), CancellationError);
    const auto stopped = eventsOf(r.folder(), MeetingEventKind::captureStopped);
    ASSERT_EQ(stopped.size(), 1u);
    // The journal still gets one captureStopped event, but with the cancellation in place of the
    // stop reason and the transcription errors.
    EXPECT_EQ(stopped[0].details, (std::map<std::string, std::string>{{"cancelled", "true"}}));
    EXPECT_EQ(statusFile(r.folder()).exit->message, "Cancelled.");
    // A cancelled run must release the session's writer lock, or the folder could not be opened
    // for writing again.
    EXPECT_TRUE(writerLockFree(r.folder()));
}

}  // namespace RecorderStopTests
}  // namespace auren
