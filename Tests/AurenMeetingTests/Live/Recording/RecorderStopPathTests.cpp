// The stop path driven directly, after a real start with a fake capture:
// what a stop saves, replays, hands on and tells, one situation at a time.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recording/RecorderStopPath.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {
namespace RecorderStopPathTests {

using namespace testsupport;
using Details = std::map<std::string, std::string>;

// Tests compare this text exactly, and two of them also use it as a marker: they erase every
// message up to and including it, so that what remains is what the user was told after the audio
// was saved.
const std::string audioSaved = "Audio saved. Finishing transcription; Ctrl-C exits processing and preserves the audio archive.";
// A recording without speech recognition has no transcription to finish.
const std::string audioSavedRecordOnly =
    "Audio saved. Finishing the session without transcription; Ctrl-C exits processing and preserves the audio archive.";

// A recorder that has started capturing into a real session folder, with
// scripted speech sessions (made in track order: "mic", then "system"), a
// scripted replay and post-processing hook, and every published phase kept.
struct StopRig {
    // Has to stay the first member: members are initialised in declaration order, and the next one
    // calls f.dependencies(). Destruction runs the other way, so the recorder goes before the
    // dependencies and the fixture.
    RecorderFixture f;
    RecordingDependencies d = f.dependencies();
    // Shared with the fixture's list of captures, so that offer() can still push audio into the
    // stream after the recorder has been given the capture.
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<Recorder> recorder;
    // Guards `published` and `replays`, which the callbacks below fill from wherever the recorder
    // calls them. Tests read `replays` without it only once the stop has ended.
    std::mutex mutex;
    std::vector<RecorderStatus> published;
    // The replay's calls: track and start time; what it answers.
    std::vector<std::pair<std::string, double>> replays;
    // By default a replay answers with no segments and no error. A test puts in its own answer,
    // which may also throw, to stand for a replay that fails.
    std::function<RecordingDependencies::Replayed()> replayAnswer = [] { return RecordingDependencies::Replayed{}; };
    std::function<void(FakeSpeechSession&, int)> script;
    // Numbers the speech sessions for `script`, from 0. It advances only when a script is set, so
    // the number a script sees is the number of sessions configured before this one.
    std::atomic<int> made{0};

    explicit StopRig(AudioSource source, bool recordOnly = false) : StopRig(source, recordOnly, nullptr) {}
    // The callbacks set here capture `this`, so a rig has to stay where it was built. Tests change
    // `d`, `options`, `script` and `replayAnswer` between this constructor and the making of the
    // recorder.
    StopRig(AudioSource source, bool recordOnly, RecordingDependencies::PostProcess hook) {
        d.postProcess = std::move(hook);
        d.statusObserver = [this](const RecorderStatus& status) {
            std::lock_guard lock(mutex);
            published.push_back(status);
        };
        d.replay = [this](const TrackReplayer::Request& request, std::stop_token) {
            {
                // The lock covers only the note of the call. The answer is made after it is
                // released, so an answer that takes long or throws leaves the mutex free, and the
                // call is on record even when it throws.
                std::lock_guard lock(mutex);
                replays.emplace_back(request.track, request.from);
            }
            return replayAnswer();
        };
        f.speech.configure = [this](FakeSpeechSession& session) {
            if (script) script(session, made++);
        };
        f.captures.push_back(capture);
        options = f.options(source);
        options.recordOnly = recordOnly;
    }

    RecordingOptions options;

    // Returns when the start has completed, so a test can offer audio or stop right away. Tests
    // that need only the session folder skip this and call f.make() themselves.
    void start() {
        recorder = f.make(options, d);
        f.await(recorder->start());
    }

    // One second of quiet audio of `track`, starting at `at`.
    void offer(const std::string& track, double at) {
        // A refused buffer would make later expectations fail for the wrong reason, so acceptance
        // is asserted here. The assertion returns from this helper only; the test itself goes on,
        // marked as failed. The frame holds 48000 samples at 48000 Hz, which is one second, so
        // calls at 0 and 1 join without a gap.
        ASSERT_EQ(capture->stream->offer(
                      CapturedAudio{track, PCMFrame(std::vector<float>(48000, 0.01f), 48000, 1, at), false, std::nullopt}),
                  CapturedAudioStream::Offer::accepted);
    }

    // Needs a recorder: the pointer is null until start() or a direct f.make(). The archive
    // already has its folder at that point, before any capture.
    std::filesystem::path folder() const { return recorder->archive()->directory(); }

    // Neighbouring repeats are folded into one, since a status may be published several times
    // within a phase: starting, starting, stopping gives starting, stopping. A phase that came
    // back later would be listed again, so a wrong order still shows.
    std::vector<RecorderPhase> phases() {
        std::lock_guard lock(mutex);
        std::vector<RecorderPhase> out;
        for (const auto& status : published) {
            if (out.empty() || out.back() != status.phase) out.push_back(status.phase);
        }
        return out;
    }

    // Reads the current revision back from disk rather than from the outcome, so the tests see
    // what was really stored. Without a current revision it throws, which fails the test instead
    // of reading through an empty optional.
    Transcript transcript() const {
        const auto id = SessionArchive::currentTranscriptID(folder(), testsupport::testEnv());
        if (!id) throw std::runtime_error("no transcript");
        return AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*id, folder()), 1 << 24, testsupport::testEnv());
    }
};

std::vector<std::string> idsIn(const Transcript& transcript) { return idsOf(transcript.segments); }

// Sets just the state and the message and leaves every other field at its default, so a test can
// compare the whole record with one made by a second call.
PostProcessingRecord record(PostProcessingState state, std::optional<std::string> message) {
    PostProcessingRecord r;
    r.state = std::move(state);
    r.message = std::move(message);
    return r;
}

// The same stop runs once with transcription and once record-only. The two differ in archive
// status, transcript and saved message; the event, exit record, lease and locks have to come out
// alike.
TEST(RecorderStopPath, ARequestedStopSavesOneSortedRevisionAndHandsTheSessionOn) {
    struct Case {
        bool recordOnly;
        std::string status;
    };
    for (const auto& c : {Case{false, "complete"}, Case{true, "audioOnly"}}) {
        SCOPED_TRACE(c.status);
        // Declared before the rig, whose hook writes to it by reference. The share kept here also
        // matters below: the lease object is still alive after the stop, so the session can only
        // be free because the stop released the lease explicitly, not because the last pointer
        // went away.
        std::shared_ptr<ProcessingLease> handed;
        StopRig rig(AudioSource::microphoneAndSystem, c.recordOnly,
                    [&handed](const std::filesystem::path&, std::shared_ptr<ProcessingLease> lease,
                              RecordingDependencies::ProgressCallback, std::stop_token) {
                        handed = lease;
                        return record(PostProcessingState::succeeded, std::nullopt);
                    });
        // The segments are out of order on purpose. The starts are 5 and 1 for the microphone and
        // 1 and 3 for the system, so neither joining the tracks nor keeping their own order would
        // give the expected 1, 1, 3, 5.
        rig.script = [](FakeSpeechSession& session, int made) {
            if (made == 0) session.finishResult = {segment("MIC-LATE", 5, 6), segment("MIC-TIE", 1, 2)};
            if (made == 1) session.finishResult = {segment("SYSTEM-TIE", 1, 2), segment("SYSTEM", 3, 4)};
        };
        rig.start();
        for (const double at : {0.0, 1.0}) {
            rig.offer("mic", at);
            rig.offer("system", at);
        }
        const auto outcome = rig.f.await(rig.recorder->stopPath());
        const auto folder = rig.folder();

        EXPECT_EQ(outcome.sessionID, rig.recorder->archive()->id());
        EXPECT_EQ(outcome.directory, folder);
        EXPECT_EQ(outcome.archiveStatus, c.status);
        EXPECT_EQ(outcome.stopReason, StopReason::requested);
        EXPECT_TRUE(outcome.transcriptErrors.empty());
        ASSERT_TRUE(outcome.postProcessing.has_value());
        EXPECT_EQ(outcome.postProcessing->state, PostProcessingState::succeeded);
        EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, c.status);
        // The stop path is called straight after the start, with no run loop in between, so
        // nothing is published between starting and stopping.
        EXPECT_EQ(rig.phases(), (std::vector<RecorderPhase>{RecorderPhase::starting, RecorderPhase::stopping, RecorderPhase::transcribing,
                                                            RecorderPhase::postprocessing, RecorderPhase::exited}));
        if (c.recordOnly) {
            EXPECT_FALSE(outcome.transcriptID.has_value());
            EXPECT_FALSE(SessionArchive::currentTranscriptID(folder, testsupport::testEnv()).has_value());
            EXPECT_EQ(rig.f.speech.calls(), 0);  // no live track at all
        } else {
            ASSERT_TRUE(outcome.transcriptID.has_value());
            const auto transcript = rig.transcript();
            EXPECT_EQ(transcript.id, *outcome.transcriptID);
            EXPECT_EQ(transcript.source, folder.string());
            EXPECT_EQ(transcript.locale, "en-CA");
            // Sorted by start; on equal starts "mic" before "system".
            EXPECT_EQ(idsIn(transcript), (std::vector<std::string>{"MIC-TIE", "SYSTEM-TIE", "SYSTEM", "MIC-LATE"}));
        }
        // One event only, compared as a whole map: with no errors the "transcriptionErrors" key is
        // still there, with an empty value. The reason stored beside it is what
        // recordedStopReason() finds again in the folder.
        const auto stopped = eventsOf(folder, MeetingEventKind::captureStopped);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(stopped[0].details, (Details{{"transcriptionErrors", ""}, {"reason", "requested"}}));
        EXPECT_EQ(RecordingWorkflow::recordedStopReason(folder, testsupport::testEnv()), StopReason::requested);

        const auto exit = statusFile(folder).exit;
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->archiveStatus, c.status);
        EXPECT_FALSE(exit->message.has_value());
        EXPECT_EQ(exit->postprocessing, PostProcessingState::succeeded);
        const auto messages = rig.f.messagesSoFar();
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.recordOnly ? audioSavedRecordOnly : audioSaved),
                  messages.end());
        // The other wording must be absent too; a stop that told both would pass the check above.
        EXPECT_EQ(std::find(messages.begin(), messages.end(), c.recordOnly ? audioSaved : audioSavedRecordOnly),
                  messages.end());
        // Interrupts get their default action back once, as soon as capture has stopped.
        EXPECT_EQ(rig.f.stop->restores, 1);
        // One that ends the process once the audio is saved says how to finish
        // the recording; once it has ended, nothing is left to say.
        const std::vector<std::optional<std::string>> notices{
            "Stopped before the transcript was finished; the audio is saved in " + folder.string() +
                ". Run murmel session recover " + folder.string() + " to finish it.",
            std::nullopt};
        EXPECT_EQ(rig.f.stop->notices(), notices);
        // The hook had the lease; the stop released it and the writer lock.
        ASSERT_NE(handed, nullptr);
        EXPECT_EQ(handed->session(), folder);
        EXPECT_FALSE(SessionArchive::isProcessing(folder, testsupport::testEnv()));
        EXPECT_TRUE(writerLockFree(folder));
        EXPECT_TRUE(rig.recorder->power().powerHeld());  // held through the whole stop; the run releases it
    }
}

// The revision takes a name from whichever track has one: with none for the microphone and
// "Whisper tiny" for the system, the result is "Whisper tiny". With no name on either track the
// engine stays empty.
TEST(RecorderStopPath, TheSavedRevisionNamesTheModelTheLiveSessionsRanOn) {
    struct Case {
        const char* name;
        std::optional<std::string> mic;
        std::optional<std::string> system;
        std::optional<std::string> engine;
    };
    const Case cases[] = {
        {"the platform's own recognizer", std::nullopt, std::nullopt, std::nullopt},
        {"live Whisper on both tracks", "Whisper base", "Whisper base", "Whisper base"},
        {"only the second track names one", std::nullopt, "Whisper tiny", "Whisper tiny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopRig rig(AudioSource::microphoneAndSystem);
        rig.script = [&c](FakeSpeechSession& session, int made) {
            // Sessions are made in track order, so number 0 is the microphone's and the next one
            // the system's.
            session.engineName = made == 0 ? c.mic : c.system;
            session.finishResult = {segment(made == 0 ? "MIC" : "SYSTEM", 1, 2)};
        };
        rig.start();
        rig.offer("mic", 0);
        rig.offer("system", 0);
        rig.f.await(rig.recorder->stopPath());
        const Transcript transcript = rig.transcript();
        EXPECT_EQ(transcript.engine, c.engine);
        EXPECT_EQ(idsIn(transcript), (std::vector<std::string>{"MIC", "SYSTEM"}));
        // A revision of the platform's recognizer has no "engine" key, as before.
        const auto id = SessionArchive::currentTranscriptID(rig.folder(), testsupport::testEnv());
        const std::string stored = readFile(SessionPaths::transcript(*id, rig.folder()));
        // Looks at the raw text, because a key that is missing and a key stored as null could look
        // the same once decoded.
        EXPECT_EQ(stored.find("\"engine\"") != std::string::npos, c.engine.has_value());
    }
}

// The replay start follows the end of the live text, not the moment the track fell behind: 90 - 2
// = 88, where 100 - 2 would give 98 and leave out the speech from 90 on. The table then varies how
// the replay ends, and what that does to the text, the errors and the status.
TEST(RecorderStopPath, ATrackThatFellBehindIsReplayedFromTwoSecondsBeforeItsLiveText) {
    // The live text ends at 90 s; the track fell behind at 100 s (or at 1 s,
    // before any text: the replay never starts before 0).
    struct Case {
        const char* name;
        double behindAt;
        std::function<RecordingDependencies::Replayed()> replay;
        double from;
        std::vector<std::string> ids;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"a replay that completes", 100,
         [] {
             // DOUBLED (86 to 89) lies wholly inside the live text (80 to 90) and is dropped.
             // REPLAYED (88 to 95) goes on past 90 and is kept, although it overlaps the live text
             // by two seconds.
             return RecordingDependencies::Replayed{{segment("DOUBLED", 86, 89), segment("REPLAYED", 88, 95)}, {}};
         },
         88, {"LIVE", "REPLAYED"}, {}},
        {"a replay that times out keeps what it transcribed", 100,
         [] {
             // Segments and an error together: the replay got part of the way. The segments still
             // go into the transcript, and the error, with the track's name put before it, makes
             // the session incomplete.
             return RecordingDependencies::Replayed{
                 {segment("REPLAYED", 88, 95)},
                 "Speech did not respond within 30 s while transcribing saved mic audio."};
         },
         88, {"LIVE", "REPLAYED"}, {"mic: Speech did not respond within 30 s while transcribing saved mic audio."}},
        {"a replay that fails keeps the live text", 100,
         []() -> RecordingDependencies::Replayed { throw AurenError::io("The chunk cannot be read."); }, 88,
         {"LIVE"}, {"mic: The chunk cannot be read."}},
        {"behind 1 s after the start", 1,
         [] { return RecordingDependencies::Replayed{{segment("REPLAYED", 0.5, 3)}, {}}; }, 0, {"REPLAYED"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopRig rig(AudioSource::microphone);
        rig.replayAnswer = c.replay;
        // True for the cases at 100 s and false for the one at 1 s, where a live text from 80 to
        // 90 s could not exist yet.
        const bool withText = c.behindAt > 90;
        rig.script = [withText](FakeSpeechSession& session, int made) {
            if (made == 0 && withText) session.finishResult = {segment("LIVE", 80, 90)};
        };
        rig.f.speech.failures[1] = "The recogniser is busy.";  // the next session cannot be made
        rig.start();
        rig.offer("mic", 0);
        // Offered audio reaches the session asynchronously. Without this wait the switch below
        // could come before the first session has its second of audio.
        ASSERT_TRUE(waitUntil([&] { return rig.f.speech.session(0)->appended().size() == 1; }));
        // Asks for the second live session at the given time. Making it fails as set up above,
        // which leaves the track behind from that time on, so the stop has to replay it.
        rig.recorder->live().at("mic")->prepareSession(1, c.behindAt);
        const auto outcome = rig.f.await(rig.recorder->stopPath());

        EXPECT_EQ(rig.replays, (std::vector<std::pair<std::string, double>>{{"mic", c.from}}));
        EXPECT_EQ(idsIn(rig.transcript()), c.ids);
        EXPECT_EQ(outcome.transcriptErrors, c.errors);
        // A single error is enough to make the status incomplete, even when the replay also
        // brought text.
        const std::string status = c.errors.empty() ? "complete" : "transcriptionIncomplete";
        EXPECT_EQ(outcome.archiveStatus, status);
        EXPECT_EQ(statusFile(rig.folder()).exit->archiveStatus, status);
        std::string joined;
        // Errors are joined with "; " between them and nothing before the first, so one error
        // gives just its own text and none gives an empty string.
        for (const auto& error : c.errors) joined += (joined.empty() ? "" : "; ") + error;
        EXPECT_EQ(eventsOf(rig.folder(), MeetingEventKind::captureStopped).at(0).details.at("transcriptionErrors"),
                  joined);
        const auto messages = rig.f.messagesSoFar();
        const auto saved = std::find(messages.begin(), messages.end(), audioSaved);
        const auto replaying = std::find(messages.begin(), messages.end(), "Processing saved mic audio\u2026");
        // Checked before the order: if this message were missing, its iterator would be the end
        // and the comparison below would hold for any saved message. If the saved message were
        // missing, that comparison would fail by itself.
        EXPECT_NE(replaying, messages.end());
        EXPECT_LT(saved, replaying);
    }
}

// What counts is whether any track got audio. With none the stop throws and the session is
// incomplete; with one of two filled, the stop succeeds and the empty track is only mentioned to
// the user.
TEST(RecorderStopPath, WithoutAChunkTheStopEndsAsAFailedCaptureAndAnEmptyTrackIsOnlyTold) {
    {
        StopRig rig(AudioSource::microphone);
        rig.start();
        const auto folder = rig.folder();
        try {
            rig.f.await(rig.recorder->stopPath());
            FAIL() << "a stop without audio succeeded";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::incomplete);
            // The error is a clause of the sentence: its own full stop goes.
            EXPECT_EQ(std::string(error.what()), "Recording stopped with an error: No audio buffers were captured. "
                                                 "Saved audio: " + folder.string());
        }
        const auto failed = eventsOf(folder, MeetingEventKind::captureFailed);
        ASSERT_EQ(failed.size(), 1u);
        // A failed capture is logged as captureFailed in place of captureStopped, never as both,
        // so a reader of the events can tell the two endings apart.
        EXPECT_EQ(failed[0].details, (Details{{"error", "No audio buffers were captured."}}));
        EXPECT_TRUE(eventsOf(folder, MeetingEventKind::captureStopped).empty());
        EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, "incomplete");
        const auto exit = statusFile(folder).exit;
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->archiveStatus, "incomplete");
        // The failure does not replace the reason: the stop was still a requested one, and the
        // error stands in the message beside it.
        EXPECT_EQ(exit->reason, StopReason::requested);
        EXPECT_EQ(exit->message, "No audio buffers were captured.");
        // With no audio there is nothing to finish, so the live session is cancelled instead.
        EXPECT_EQ(rig.f.speech.session(0)->cancels(), 1);
        EXPECT_TRUE(writerLockFree(folder));
    }
    {
        StopRig rig(AudioSource::microphoneAndSystem);
        rig.start();
        rig.offer("mic", 0);
        const auto outcome = rig.f.await(rig.recorder->stopPath());
        EXPECT_EQ(outcome.archiveStatus, "complete");
        const auto messages = rig.f.messagesSoFar();
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            "No system audio buffers arrived; that source track is empty."),
                  messages.end());
    }
}

// Labelling is extra work on a recording that is already saved. When the lease cannot be had, the
// stop still completes the archive and the transcript, and reports the skipped step as a failed
// post-processing.
TEST(RecorderStopPath, ALeaseHeldByAnotherProcessSkipsPostProcessing) {
    std::atomic<int> calls{0};
    StopRig rig(AudioSource::microphone, false,
                [&calls](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                         RecordingDependencies::ProgressCallback, std::stop_token) {
                    ++calls;
                    return record(PostProcessingState::succeeded, std::nullopt);
                });
    // Shortens the wait for the lease, which the other process holds for the whole test. It has to
    // be set before start(), which hands the dependencies to the recorder.
    rig.d.tuning.leaseRetry = 300ms;
    rig.start();
    rig.offer("mic", 0);
    const auto folder = rig.folder();
    // Lives to the end of the test, so the lock is held through the whole stop and every retry
    // fails.
    const LockHolderProcess other(folder / ".processing.lock");
    const auto outcome = rig.f.await(rig.recorder->stopPath());

    const std::string busy = "Speaker labelling was skipped: the session is busy (recovery or another command holds "
                             "it). Run murmel session diarize on this session later.";
    EXPECT_EQ(calls, 0);
    const auto messages = rig.f.messagesSoFar();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Another Murmel process is labelling this meeting."),
              messages.end());
    const auto exit = statusFile(folder).exit;
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->archiveStatus, "complete");
    // The skip is no error of the recording: the exit message stays empty and the reason goes into
    // the post-processing message alone.
    EXPECT_FALSE(exit->message.has_value());
    EXPECT_EQ(exit->postprocessing, PostProcessingState::failed);
    EXPECT_EQ(exit->postprocessingMessage, busy);
    ASSERT_TRUE(outcome.postProcessing.has_value());
    const auto& skip = *outcome.postProcessing;
    EXPECT_EQ(skip.state, PostProcessingState::failed);
    EXPECT_EQ(skip.message, busy);
    // The skip record is made by the stop, not by the hook, so its fields have to be filled in
    // here: the session, the revision, this process, and one time for both start and update
    // because no stage ever ran.
    EXPECT_EQ(skip.sessionID, outcome.sessionID);
    EXPECT_EQ(skip.transcriptID, outcome.transcriptID);
    EXPECT_TRUE(outcome.transcriptID.has_value());
    EXPECT_EQ(skip.pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(skip.startedAt, skip.updatedAt);
    EXPECT_TRUE(skip.stages.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "postprocess.json"));  // the skip record is not written
    const auto phases = rig.phases();
    EXPECT_EQ(phases.back(), RecorderPhase::exited);
    // The phase is published only when the hook is going to run; a skipped labelling never shows
    // it.
    EXPECT_EQ(std::count(phases.begin(), phases.end(), RecorderPhase::postprocessing), 0);
    EXPECT_TRUE(writerLockFree(folder));  // kept until the exit record, then released
}

// The hook sends 1 + 99 + 1 = 101 progress reports, but the status file is written just twice for
// them: the first report, held at the door, and the newest one when the door opens.
TEST(RecorderStopPath, TheHooksNewestProgressReachesStatusAndEachNewMessageTheUser) {
    // The first progress write waits at a door while the hook sends the rest:
    // those waiting are coalesced into one write of the newest.
    auto door = std::make_shared<Door>();
    auto progressWrites = std::make_shared<std::atomic<int>>(0);
    auto makeProgress = [](double fraction, std::string message) {
        return PostProcessingProgress{PostProcessingStage::diarize, "mic", fraction, std::move(message)};
    };
    const auto last = makeProgress(1.0, "Writing the transcript\u2026");
    StopRig rig(AudioSource::microphone, false,
                [&](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                    RecordingDependencies::ProgressCallback progress, std::stop_token) {
                    // Closed only now, inside the hook, so that it holds back progress writes and
                    // none of the earlier status writes.
                    door->close();
                    progress(makeProgress(0.0, "Labelling speakers\u2026"));
                    // The first write has to be at the door before the rest are sent. Otherwise
                    // the first report could itself be replaced by a newer one, and the count of
                    // writes would depend on timing.
                    EXPECT_TRUE(waitUntil([&] { return door->holding(); }));
                    // The fraction moves from 0.01 to 0.99 while the message stays the same, so
                    // these reports bring the user no new line.
                    for (int i = 1; i < 100; ++i) progress(makeProgress(i / 100.0, "Labelling speakers\u2026"));
                    progress(last);
                    door->open();
                    return record(PostProcessingState::partial, "Speakers were not labelled: too little speech.");
                });
    // Counts before it waits, so the held write is included. It then does the real write, because
    // the test reads the status file at the end.
    rig.d.statusWrite = [door, progressWrites](const RecorderStatus& status, const std::filesystem::path& url) {
        if (status.progress && status.phase == RecorderPhase::postprocessing) {
            ++*progressWrites;
            door->pass({});
        }
        AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
    };
    rig.start();
    rig.offer("mic", 0);
    const auto outcome = rig.f.await(rig.recorder->stopPath());

    EXPECT_EQ(progressWrites->load(), 2);
    std::optional<RecorderStatus> beforeExit;
    {
        std::lock_guard lock(rig.mutex);
        // Keeps the last status published before the exit, which must carry the final report
        // whole. The exit status itself has no progress any more.
        for (const auto& status : rig.published) {
            if (status.phase != RecorderPhase::exited) beforeExit = status;
        }
    }
    ASSERT_TRUE(beforeExit.has_value());
    EXPECT_EQ(beforeExit->phase, RecorderPhase::postprocessing);
    EXPECT_EQ(beforeExit->progress, last);
    const auto final = statusFile(rig.folder());
    EXPECT_FALSE(final.progress.has_value());
    EXPECT_EQ(final.exit->postprocessing, PostProcessingState::partial);
    EXPECT_EQ(final.exit->postprocessingMessage, "Speakers were not labelled: too little speech.");
    // The hook's record comes back in the outcome just as the hook returned it, with nothing
    // filled in by the stop.
    EXPECT_EQ(outcome.postProcessing, record(PostProcessingState::partial, "Speakers were not labelled: too little speech."));
    // Each change of message once, in order.
    auto messages = rig.f.messagesSoFar();
    messages.erase(messages.begin(), std::find(messages.begin(), messages.end(), audioSaved) + 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Labelling speakers\u2026", "Writing the transcript\u2026"}));
}

// A cancel during transcription: the audio is archived, but there is no revision and the session
// is left as transcriptionIncomplete.
TEST(RecorderStopPath, CancelledWhileATrackFinishesEndsWithoutATranscript) {
    StopRig rig(AudioSource::microphone);
    // The session never finishes by itself, so the stop is certain to be waiting for it when the
    // cancel comes.
    rig.script = [](FakeSpeechSession& session, int) { session.finishHangs = true; };
    rig.start();
    rig.offer("mic", 0);
    ASSERT_TRUE(waitUntil([&] { return rig.f.speech.session(0)->appended().size() == 1; }));
    const auto folder = rig.folder();
    // Launched instead of awaited, because the test has to act while the stop is running. The main
    // loop then moves only while pumpUntil() runs it.
    const auto running = launch(rig.f.main, rig.recorder->stopPath());
    // Waits until the stop has asked the session to finish; an earlier cancel would test another
    // point of the path.
    ASSERT_TRUE(rig.f.pumpUntil([&] { return rig.f.speech.session(0)->finishCalls() == 1; }));
    running.cancel();
    ASSERT_TRUE(rig.f.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_THROW(running.get(), CancellationError);

    EXPECT_FALSE(SessionArchive::currentTranscriptID(folder, testsupport::testEnv()).has_value());
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, "transcriptionIncomplete");
    const auto stopped = eventsOf(folder, MeetingEventKind::captureStopped);
    ASSERT_EQ(stopped.size(), 1u);
    // A cancelled stop writes only this key and no reason, which is why recordedStopReason() finds
    // nothing in the folder. The exit record below still gives the reason as requested.
    EXPECT_EQ(stopped[0].details, (Details{{"cancelled", "true"}}));
    EXPECT_FALSE(RecordingWorkflow::recordedStopReason(folder, testsupport::testEnv()).has_value());
    const auto exit = statusFile(folder).exit;
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->archiveStatus, "transcriptionIncomplete");
    EXPECT_EQ(exit->message, "Cancelled.");
    EXPECT_EQ(exit->reason, StopReason::requested);
    // The cancel ends the stop outright; a track whose finish was cut off is not sent on to a
    // replay.
    EXPECT_TRUE(rig.replays.empty());
}

// Reading text from the screen comes after the audio is saved and cannot spoil it: whether every
// snapshot is read, some are left or the recognition throws, the status is "complete".
TEST(RecorderStopPath, ScreenTextLeftForLaterNeverChangesTheFinalStatus) {
    const std::string recognizing = "Recognizing text in saved screen snapshots on this computer\u2026";
    const std::string deferred = "Remaining screen OCR is deferred; use Screen Text in Review to continue.";
    struct Case {
        const char* name;
        std::function<bool()> answer;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases{
        {"every snapshot read", [] { return true; }, {recognizing}},
        {"some snapshots left", [] { return false; }, {recognizing, deferred}},
        {"recognition failed", []() -> bool { throw AurenError::io("The keyframe cannot be read."); }, {recognizing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopRig rig(AudioSource::microphone);
        rig.options.screen = ScreenCaptureTarget::display;
        // Two languages, so that the check below shows the whole list passed on in its order and
        // not just the first entry.
        rig.options.languages = {"en-CA", "fr-CA"};
        std::vector<std::string> languages;
        std::pair<BootClock::duration, int> limits;
        rig.d.screenText = [&](const std::filesystem::path&, const std::string&, const std::vector<std::string>& asked,
                               BootClock::duration timeout, int maximumFrames, std::stop_token) {
            languages = asked;
            limits = {timeout, maximumFrames};
            return c.answer();
        };
        rig.start();
        rig.offer("mic", 0);
        const auto outcome = rig.f.await(rig.recorder->stopPath());
        EXPECT_EQ(outcome.archiveStatus, "complete");
        EXPECT_EQ(languages, rig.options.languages);
        // The stop gives this step at most 5 s and 8 frames, which keeps a long recording with
        // many snapshots from holding up its end.
        EXPECT_EQ(limits, (std::pair<BootClock::duration, int>{5s, 8}));
        auto messages = rig.f.messagesSoFar();
        messages.erase(messages.begin(), std::find(messages.begin(), messages.end(), audioSaved) + 1);
        // Only a false answer brings the deferral message. When recognition throws, the user sees
        // just the opening line, with no error after it.
        EXPECT_EQ(messages, c.told);
    }
}

// Drives acquireLease() alone, on a recorder that was made but never started; the session folder
// exists by then, and that is all a lease needs. An attempt gives either a lease or the text that
// says why there is none.
TEST(RecorderStopPath, TheLeaseIsTakenOrItsAttemptSaysWhyLabellingWasSkipped) {
    const std::string busy = "Speaker labelling was skipped: the session is busy (recovery or another command holds "
                             "it). Run murmel session diarize on this session later.";
    const std::string told = "Another Murmel process is labelling this meeting.";
    {
        StopRig rig(AudioSource::microphone);  // free: taken
        rig.recorder = rig.f.make(rig.options, rig.d);
        const auto attempt = rig.f.await(rig.recorder->makeStopPath().acquireLease());
        ASSERT_NE(attempt.lease, nullptr);
        EXPECT_FALSE(attempt.skipped.has_value());
        EXPECT_TRUE(SessionArchive::isProcessing(rig.folder(), testsupport::testEnv()));
        // The lease now belongs to the caller, so the test gives it back itself, as the stop path
        // does at its end.
        attempt.lease->release();
    }
    {
        StopRig rig(AudioSource::microphone);  // let go by the other process within the retry: taken
        // Far longer than the 200 ms the other process keeps the lock, so the retry has ample time
        // even on a slow machine.
        rig.d.tuning.leaseRetry = 5s;
        rig.recorder = rig.f.make(rig.options, rig.d);
        auto other = std::make_unique<LockHolderProcess>(rig.folder() / ".processing.lock");
        // Declared after `other`, so it is destroyed first: the jthread joins before the pointer
        // it resets goes away.
        std::jthread letGo([&other] {
            std::this_thread::sleep_for(200ms);
            other.reset();
        });
        const auto attempt = rig.f.await(rig.recorder->makeStopPath().acquireLease());
        EXPECT_NE(attempt.lease, nullptr);
        // A lease that came late is a success like any other. The user is told about the other
        // process only when the wait is given up.
        EXPECT_TRUE(rig.f.messagesSoFar().empty());
    }
    {
        StopRig rig(AudioSource::microphone);  // held past the retry: busy, and the user is told
        rig.d.tuning.leaseRetry = 200ms;
        rig.recorder = rig.f.make(rig.options, rig.d);
        const LockHolderProcess other(rig.folder() / ".processing.lock");
        const auto attempt = rig.f.await(rig.recorder->makeStopPath().acquireLease());
        EXPECT_EQ(attempt.lease, nullptr);
        EXPECT_EQ(attempt.skipped, busy);
        EXPECT_EQ(rig.f.messagesSoFar(), std::vector<std::string>{told});
    }
    {
        StopRig rig(AudioSource::microphone);  // the folder is gone: the error named, nothing told
        rig.recorder = rig.f.make(rig.options, rig.d);
        const auto folder = rig.folder();
        // Renamed rather than deleted, so that the locking fails for lack of a folder and the
        // folder can be put back at the end of the block.
        std::filesystem::rename(folder, folder.string() + ".moved");
        const auto attempt = rig.f.await(rig.recorder->makeStopPath().acquireLease());
        EXPECT_EQ(attempt.lease, nullptr);
        ASSERT_TRUE(attempt.skipped.has_value());
        const std::string prefix = "Speaker labelling was skipped: the session could not be locked for it (";
        const std::string suffix = "). Run murmel session diarize on this session later.";
        // A search from the end limited to position 0 matches only at the very start, so this is a
        // test of the prefix. The system's error text in the middle varies, and the next line only
        // asks that there is some.
        EXPECT_EQ(attempt.skipped->rfind(prefix, 0), 0u) << *attempt.skipped;
        EXPECT_GT(attempt.skipped->size(), prefix.size() + suffix.size());
        EXPECT_EQ(attempt.skipped->substr(attempt.skipped->size() - suffix.size()), suffix);
        EXPECT_TRUE(rig.f.messagesSoFar().empty());
        std::filesystem::rename(folder.string() + ".moved", folder);
    }
}

// Here the cancel comes after the transcript was saved. Unlike a cancel during transcription, it
// leaves a complete session with its revision; only the exit message and the hook's own record say
// that something was cut short.
TEST(RecorderStopPath, CancelledWhilePostProcessingRunsKeepsTheHooksRecordAndSaysCancelled) {
    auto inHook = std::make_shared<std::atomic<bool>>(false);
    StopRig rig(AudioSource::microphone, false,
                [inHook](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                         RecordingDependencies::ProgressCallback, std::stop_token caller) {
                    *inHook = true;
                    // Holds the hook until the cancel has reached it through its stop token, so
                    // the record it returns is certain to come after the cancel. The test thread
                    // must go on meanwhile to send that cancel, so the hook has to run off the
                    // main loop.
                    EXPECT_TRUE(waitUntil([&] { return caller.stop_requested(); }));
                    return record(PostProcessingState::partial, "Speaker labelling was cancelled.");
                });
    rig.start();
    rig.offer("mic", 0);
    const auto folder = rig.folder();
    const auto running = launch(rig.f.main, rig.recorder->stopPath());
    ASSERT_TRUE(rig.f.pumpUntil([&] { return inHook->load(); }));
    running.cancel();
    ASSERT_TRUE(rig.f.pumpUntil([&] { return running.isFinished(); }));
    // The caller sees the cancel and not an outcome, so the hook's record can only be found in the
    // exit record, checked below.
    EXPECT_THROW(running.get(), CancellationError);

    const auto exit = statusFile(folder).exit;
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->archiveStatus, "complete");
    EXPECT_EQ(exit->message, "Cancelled.");
    EXPECT_EQ(exit->postprocessing, PostProcessingState::partial);
    EXPECT_EQ(exit->postprocessingMessage, "Speaker labelling was cancelled.");
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, "complete");
    EXPECT_TRUE(SessionArchive::currentTranscriptID(folder, testsupport::testEnv()).has_value());
    EXPECT_FALSE(SessionArchive::isProcessing(folder, testsupport::testEnv()));  // the lease went back
    EXPECT_TRUE(writerLockFree(folder));
}

}  // namespace RecorderStopPathTests
}  // namespace auren
