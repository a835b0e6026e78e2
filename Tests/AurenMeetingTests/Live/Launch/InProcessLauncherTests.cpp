/*
 * Follows a recording inside this process from launch to onExit, and checks how settings become
 * recording options and outcomes become exit codes. The real recording is replaced by a coroutine:
 * it notes its options in a shared WorkflowScript, polls until it is asked to stop, then ends as
 * the script says. Script fields that steer the end are therefore set before launch. The end comes
 * back through a ManualExecutor, so exits stay empty until a test pumps it.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Live/Launch/InProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Recording/ExitRetry.hpp"
#include "AurenMeeting/Live/Recording/RecordingExitCode.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenMeeting/Live/Recording/WorkflowRecording.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LaunchTestSupport.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace InProcessLauncherTests {

using namespace testsupport;
using namespace std::chrono_literals;


TEST(InProcessLauncher, RecordingOptionsOfTheSettings) {
    // The microphone is kept as set, unless system audio alone is recorded, where it becomes the
    // system default. With none set, recording the microphone alone takes the built-in one, and
    // recording both sources takes the system default.
    const struct {
        const char* what;
        MeetingStartSettings settings;
        std::string locale;
        // Filled from two locales on: with "fr-CA" and "en-CA" the first is the locale and both
        // are languages, while a single locale leaves this empty.
        std::vector<std::string> languages;
        MicrophoneSelection microphone;
    } cases[] = {
        {"no locale: the default one", meetingSettings(AudioSource::microphone), "en-US", {}, MicrophoneSelection::builtIn},
        {"one locale", with(meetingSettings(), [](auto& s) { s.locales = {"fr-CA"}; }), "fr-CA", {},
         MicrophoneSelection::systemDefault},
        {"two locales", with(meetingSettings(), [](auto& s) { s.locales = {"fr-CA", "en-CA"}; }), "fr-CA",
         {"fr-CA", "en-CA"}, MicrophoneSelection::systemDefault},
        {"system audio with a microphone set",
         with(meetingSettings(AudioSource::system), [](auto& s) { s.microphone = MicrophoneSelection::builtIn; }), "en-US",
         {}, MicrophoneSelection::systemDefault},
        {"the microphone with none set", meetingSettings(AudioSource::microphone), "en-US", {},
         MicrophoneSelection::builtIn},
        {"the microphone with the default set",
         with(meetingSettings(AudioSource::microphone), [](auto& s) { s.microphone = MicrophoneSelection::systemDefault; }),
         "en-US", {}, MicrophoneSelection::systemDefault},
        {"both with the built-in one set",
         with(meetingSettings(), [](auto& s) { s.microphone = MicrophoneSelection::builtIn; }), "en-US", {},
         MicrophoneSelection::builtIn},
    };
    for (const auto& c : cases) {
        // The last argument is the default locale, used when the settings name none.
        const auto options = WorkflowRecording::recordingOptions(c.settings, meetingID, meetingRoot, {"Tavaro"}, "en-US");
        EXPECT_EQ(options.locale, c.locale) << c.what;
        EXPECT_EQ(options.languages, c.languages) << c.what;
        EXPECT_EQ(options.microphone, c.microphone) << c.what;
    }

    // Sets the optional fields to values of their own, so that one left out or mixed up on the way
    // shows below.
    auto full = meetingSettings();
    full.applicationBundleID = "org.example.call";
    full.othersInRoom = true;
    full.expectedSpeakers = 3;
    full.screen = ScreenCaptureTarget::main;
    full.nameIsDefault = true;
    const auto options = WorkflowRecording::recordingOptions(full, meetingID, meetingRoot, {"Tavaro", "Murmel"}, "en-US");
    EXPECT_EQ(options.name, "Weekly sync");
    EXPECT_EQ(options.source, AudioSource::microphoneAndSystem);
    EXPECT_EQ(options.backend, SpeechBackend::speech);
    EXPECT_EQ(options.root, meetingRoot);
    // The settings give no length, so the recording has no planned end and runs until it is
    // stopped.
    EXPECT_EQ(options.duration, std::nullopt);
    EXPECT_FALSE(options.recordOnly);
    EXPECT_EQ(options.applicationBundleID, "org.example.call");
    EXPECT_EQ(options.vocabulary, (std::vector<std::string>{"Tavaro", "Murmel"}));
    EXPECT_EQ(options.sessionID, meetingID);
    EXPECT_TRUE(options.othersInRoom);
    EXPECT_EQ(options.expectedSpeakers, 3);
    EXPECT_FALSE(options.liveText);
    EXPECT_EQ(options.screen, ScreenCaptureTarget::main);
    // nameIsDefault decides where the name is said to come from; left unset, as in the next check,
    // the name counts as the user's.
    EXPECT_EQ(options.nameSource, MeetingNameSource::defaultName);
    EXPECT_EQ(WorkflowRecording::recordingOptions(meetingSettings(), meetingID, meetingRoot, {}, "en-US").nameSource,
              MeetingNameSource::user);
}

TEST(InProcessLauncher, ExitCodeOfAnOutcome) {
    // Varies the three inputs that the exit code depends on here: the stop reason, the transcript
    // errors and the labelling state. No state means that no labelling took place.
    const auto outcome = [](StopReason reason, std::vector<std::string> errors,
                            std::optional<PostProcessingState> state) {
        RecordingOutcome value{"S", "/s", "complete", std::move(reason), "T", std::move(errors), std::nullopt};
        if (state) {
            PostProcessingRecord record;
            record.state = *state;
            value.postProcessing = record;
        }
        return value;
    };
    // Code 1 wins over code 3: a full disk alone gives 3, but with a transcript error it gives 1.
    // A failed capture gives 1 even after good labelling. Labelling that failed or is partial
    // gives 3, while running or skipped labelling leaves a requested stop at 0.
    const struct {
        RecordingOutcome outcome;
        std::int32_t code;
    } cases[] = {
        {outcome(StopReason::requested, {}, std::nullopt), 0},
        {outcome(StopReason::requested, {"mic: the engine failed"}, std::nullopt), 1},
        {outcome(StopReason::diskLow, {"mic: the engine failed"}, PostProcessingState::failed), 1},
        {outcome(StopReason::captureFailed, {}, PostProcessingState::succeeded), 1},
        {outcome(StopReason::diskLow, {}, std::nullopt), 3},
        {outcome(StopReason::sleepTimeout, {}, PostProcessingState::succeeded), 3},
        {outcome(StopReason::pauseTimeout, {}, std::nullopt), 3},
        {outcome(StopReason::requested, {}, PostProcessingState::failed), 3},
        {outcome(StopReason::requested, {}, PostProcessingState::partial), 3},
        {outcome(StopReason::requested, {}, PostProcessingState::succeeded), 0},
        {outcome(StopReason::requested, {}, PostProcessingState::running), 0},
        {outcome(StopReason::requested, {}, PostProcessingState::skipped), 0},
    };
    for (const auto& c : cases) {
        // The cases carry no label, so a failure prints the reason, the number of errors and the
        // labelling state.
        EXPECT_EQ(recordingExitCode(c.outcome), c.code)
            << c.outcome.stopReason.rawValue << " " << c.outcome.transcriptErrors.size() << " "
            << (c.outcome.postProcessing ? c.outcome.postProcessing->state.rawValue : "-");
    }
}

// An idle-sleep assertion that counts its releases.
struct ReleaseCounter final : PowerAssertionHandle {
    // Counting, and not just setting a flag, lets a test notice a second release.
    void release() override { ++releases; }
    int releases = 0;
};

// What the fake workflow of a test saw and is to do.
struct WorkflowScript {
    // Guards options, which a test polls while the workflow may be adding to it. The other fields
    // are set before launch, or read once the recording has ended.
    std::mutex mutex;
    std::vector<RecordingOptions> options;
    std::optional<std::string> failure;                   // thrown as an io error once stopped
    std::optional<std::filesystem::path> labelledSession;  // handed to the hook once stopped
    std::shared_ptr<ProcessingLease> lease;
    std::optional<PostProcessingRecord> record;  // what the hook returned
    std::shared_ptr<ExitRetry> exitRetry;        // the exit record still being written at the end

    // Returns a copy, so the caller can look at it after the lock is gone.
    std::vector<RecordingOptions> seen() {
        std::lock_guard lock(mutex);
        return options;
    }
};

// Records until the stop source asks it to stop, then fails, hands the
// session to the post-processing hook, or ends with a plain outcome.
Task<RecordingOutcome> fakeWorkflow(std::shared_ptr<WorkflowScript> script, RecordingOptions options,
                                    RecordingDependencies dependencies) {
    {
        // The block gives the mutex back before the first co_await; held over a suspension, it
        // would make seen() wait for the workflow.
        std::lock_guard lock(script->mutex);
        script->options.push_back(options);
    }
    const auto timer = TaskTimer::live();
    // Ends on either signal: the stop source, which terminate() reaches, or the cancellation of
    // the task itself.
    while (!dependencies.stop->shouldStop() && !(co_await currentToken()).stop_requested()) {
        co_await sleepFor(timer, 2ms);
    }
    // Comes first, so a script with a failure neither leaves an exit retry nor calls the hook.
    if (script->failure) throw AurenError::io(*script->failure);
    // Stored before the outcome is returned, because the launcher has to find the retry when the
    // workflow ends.
    if (script->exitRetry) dependencies.exitStatusWait->store(script->exitRetry);
    // The session ID is opened unchecked: recordings started through the launcher carry the
    // meeting's ID.
    RecordingOutcome outcome{*options.sessionID, options.root, "complete", StopReason::requested, "T", {}, std::nullopt};
    if (script->labelledSession) {
        auto hook = dependencies.postProcess;
        // The hook blocks while the child works, so it is moved off the executor that the test is
        // pumping. The lambda owns copies of what it needs, and the token it receives is how a
        // stop reaches the hook.
        auto processing = offload([hook, session = *script->labelledSession, lease = script->lease](std::stop_token token) {
            return hook(session, lease, nullptr, token);
        });
        outcome.postProcessing = co_await std::move(processing);
        // Kept before the outcome goes back, so a test that has seen the exit can read it.
        script->record = outcome.postProcessing;
    }
    co_return outcome;
}

// The launcher's wall clock in the tests.
const Date launcherNow = dateFromUnixSeconds(1'600'000'000);

// Changes the wall clock and nothing else, so a date equal to launcherNow must have come from this
// environment.
SystemEnv launcherEnv() {
    SystemEnv env;
    env.wallNow = [] { return launcherNow; };
    return env;
}

// A launcher whose recordings run the fake workflow on a pumped executor.
struct InProcessFixture {
    // The launcher is built from the folder, executor and environment, so these are declared
    // before it.
    TemporaryFolder folder;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<WorkflowScript> script = std::make_shared<WorkflowScript>();
    // The launcher's environment: a wall clock of the test's own.
    SystemEnv env = launcherEnv();
    // Made with the live recording factory, which the constructor below replaces before anything
    // is launched.
    std::shared_ptr<InProcessLauncher> launcher =
        InProcessLauncher::make({.executable = launchProbe(),
                                 .logDirectory = folder / "Logs",
                                 .main = main,
                                 .makeRecording = WorkflowRecording::live({WorkerPool::current(), testsupport::testEnv()}),
                                 .env = env});
    std::vector<std::pair<std::int32_t, std::optional<std::string>>> exits;
    std::vector<std::string> activities;
    // Shares ownership of the handles, so their counts can still be read after the launcher has
    // let go of them.
    std::vector<std::shared_ptr<ReleaseCounter>> held;

    InProcessFixture() {
        // The callbacks hold a pointer to the fixture, so it has to stay in place for as long as
        // the launcher may call them.
        launcher->onExit = [this](std::int32_t code, std::optional<std::string> text) {
            exits.emplace_back(code, std::move(text));
        };
        // The first function builds the dependencies from the launcher's stop source and hook; the
        // second runs the workflow with them. Replacing both keeps the launcher's own start and
        // end logic under test.
        launcher->makeRecording = WorkflowRecording::factory(
            [](std::shared_ptr<ManualStopSource> stop, InProcessLauncher::PostProcessHook hook) {
                RecordingDependencies dependencies{.services = {WorkerPool::current(), testsupport::testEnv()}};
                dependencies.stop = std::move(stop);
                dependencies.postProcess = std::move(hook);
                // Differs from the "en-US" used in the options test, so a test can tell that the
                // default was taken from here.
                dependencies.defaultLocale = [] { return std::string("en-GB"); };
                return dependencies;
            },
            [script = script](RecordingOptions options, RecordingDependencies dependencies) {
                return fakeWorkflow(script, std::move(options), std::move(dependencies));
            });
        launcher->makeActivity = [this](const std::string& reason) {
            activities.push_back(reason);
            held.push_back(std::make_shared<ReleaseCounter>());
            return held.back();
        };
    }

    // The count is the total since the fixture was made: waiting for a second recording to end
    // takes 2, not 1.
    bool pumpUntilEnded(std::size_t count = 1) {
        return pumpUntil(*main, [&] { return exits.size() >= count; });
    }
};

TEST(InProcessLauncher, RecordsOneMeetingAtATimeAndStopsItWhenAsked) {
    InProcessFixture f;
    EXPECT_FALSE(f.launcher->isRecording());
    EXPECT_EQ(f.launcher->launch(meetingSettings(), meetingID, f.folder / "Sessions", std::nullopt), std::nullopt);
    // True as soon as launch returns, before the executor has run, so there is no gap in which a
    // second launch could slip in.
    EXPECT_TRUE(f.launcher->isRecording());
    // The meeting already recording is refused in the same way as a new one; its own ID gives it
    // no second start.
    for (const std::string& another : {meetingID, newUUIDString()}) {
        try {
            f.launcher->launch(meetingSettings(), another, f.folder / "Sessions", std::nullopt);
            ADD_FAILURE() << "a second recording was started";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(error.message(), "A meeting is already recording in Murmel.");
        }
    }
    // launch does not wait for the workflow, so its options can be read only after pumping.
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.script->seen().size() == 1; }));
    EXPECT_EQ(f.script->seen()[0].locale, "en-GB");  // the dependencies' default
    EXPECT_EQ(f.script->seen()[0].sessionID, meetingID);
    // A single entry, although launch was called three times: the refused calls took no power
    // assertion.
    EXPECT_EQ(f.activities, std::vector<std::string>{"Murmel meeting recording"});

    // An ID that is not recording is refused and must leave the running meeting alone.
    EXPECT_FALSE(f.launcher->terminate(newUUIDString()));
    EXPECT_TRUE(f.launcher->terminate(meetingID));
    ASSERT_TRUE(f.pumpUntilEnded());
    // Gives a second onExit the chance to arrive before the count is checked.
    f.main->runUntilIdle();
    ASSERT_EQ(f.exits.size(), 1u);
    EXPECT_EQ(f.exits[0], std::make_pair(std::int32_t{0}, std::optional<std::string>()));
    EXPECT_FALSE(f.launcher->isRecording());
    EXPECT_FALSE(f.launcher->isWritingExit());
    // Exactly one release: none would keep the machine awake after the meeting.
    EXPECT_EQ(f.held[0]->releases, 1);
    EXPECT_FALSE(f.launcher->terminate(meetingID));

    // Once it has ended, the next meeting may record.
    const std::string next = newUUIDString();
    EXPECT_NO_THROW(f.launcher->launch(meetingSettings(), next, f.folder / "Sessions", std::nullopt));
    EXPECT_TRUE(f.launcher->terminate(next));
    ASSERT_TRUE(f.pumpUntilEnded(2));
}

TEST(InProcessLauncher, AFailedRecordingEndsWithCodeOneAndItsError) {
    InProcessFixture f;
    f.script->failure = "The session folder could not be written.";
    // The script is already filled in, because the workflow looks at the failure once it is
    // stopped.
    f.launcher->launch(meetingSettings(), meetingID, f.folder / "Sessions", std::nullopt);
    // Asked before the executor has been pumped: the request is kept, and the workflow finds it
    // when it polls.
    f.launcher->terminate(meetingID);
    ASSERT_TRUE(f.pumpUntilEnded());
    // The message of the thrown error becomes the exit text, so the reason reaches the caller of
    // onExit.
    EXPECT_EQ(f.exits[0],
              std::make_pair(std::int32_t{1}, std::optional<std::string>("The session folder could not be written.")));
    EXPECT_FALSE(f.launcher->isRecording());
    // The assertion is released on the failing path as well.
    EXPECT_EQ(f.held[0]->releases, 1);
}

// An exit record that could not be written when the recording ended: its
// retry tries again on a hand-moved clock, and writes once `allowed`.
struct StalledExit {
    // Comes first because the session path below is taken from it.
    LiveSessionFixture recorded;
    std::filesystem::path session = recorded.session();
    // Separate from the retry's clock and never moved, so a heartbeat cannot write the status or
    // be mistaken for a pending retry.
    std::shared_ptr<ManualTimer> heartbeat = std::make_shared<ManualTimer>();
    std::shared_ptr<ManualTimer> retryClock = std::make_shared<ManualTimer>();
    // True at first, so that writes succeed while the status writer is made; the constructor turns
    // it off before the retry starts.
    std::shared_ptr<std::atomic<bool>> allowed = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<ExitRetry> retry;

    StalledExit() {
        recorded.close();
        RecorderStatus initial;
        initial.sessionID = recorded.id();
        const auto status = StatusWriter::make(
            {.session = session,
             .initial = initial,
             .heartbeat = std::chrono::hours(1),
             .timer = heartbeat,
             .workers = WorkerPool::current(),
             .write = [allowed = allowed](const RecorderStatus&,
                                          const std::filesystem::path&) {
                 // The flag is shared and atomic because a test changes it while the writer may be
                 // using it on a worker.
                 if (!*allowed) throw AurenError::io("The disk is full.");
             },
             .env = testsupport::testEnv(),
             .pause = [](BootClock::duration) {}});
        *allowed = false;
        // Created when writes already fail, so its attempts cannot succeed until a test allows
        // them.
        retry = std::make_shared<ExitRetry>(session, recorded.id(), RecorderExit{});
        retry->start(WorkerPool::current(), status, retryClock, std::chrono::seconds(1), std::chrono::seconds(4));
    }

    // Lets the retry's next try happen.
    void nextTry() {
        // The failed attempt must have set its timer first. Moving the clock earlier would fire
        // nothing, and the retry would then wait for a second that nobody adds.
        ASSERT_TRUE(waitUntil([&] { return retryClock->pendingCount() == 1; }));
        retryClock->advance(std::chrono::seconds(1));
    }
};

TEST(InProcessLauncher, AnEndWhoseExitIsStillBeingWrittenIsReportedOnlyOnceItIs) {
    // The two ways the wait can end: the record is written, or there is no folder left to write it
    // to.
    enum class NextTry { writes, findsNoFolder };
    const struct {
        NextTry next;
        std::int32_t code;
        std::optional<std::string> text;
    } cases[] = {
        {NextTry::writes, 0, std::nullopt},
        {NextTry::findsNoFolder, 1, "The meeting's folder disappeared before Murmel could record that it ended."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.next));
        InProcessFixture f;
        StalledExit stalled;
        // Given to the script before launch; the workflow passes it on just before it ends.
        f.script->exitRetry = stalled.retry;
        f.launcher->launch(meetingSettings(), meetingID, f.folder / "Sessions", std::nullopt);
        f.launcher->terminate(meetingID);
        // By now the workflow has ended and the launcher is waiting for the exit record.
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.launcher->isWritingExit(); }));
        f.main->runUntilIdle();
        // Running the remaining jobs must not report the end early: onExit promises that the
        // record has been written or given up.
        EXPECT_TRUE(f.exits.empty());
        EXPECT_TRUE(f.launcher->isRecording());

        // The change is made before the clock moves, so the very next try sees it. In the second
        // case writing stays forbidden and the folder is gone, which ends the retries with an
        // error.
        if (c.next == NextTry::writes) {
            *stalled.allowed = true;
        } else if (c.next == NextTry::findsNoFolder) {
            std::filesystem::remove_all(stalled.session);
        }
        stalled.nextTry();
        ASSERT_TRUE(f.pumpUntilEnded());
        // A record written late counts as a normal end with 0 and no text, while the lost folder
        // turns the same recording into code 1 with a message.
        EXPECT_EQ(f.exits[0], std::make_pair(c.code, c.text));
        EXPECT_FALSE(f.launcher->isWritingExit());
        EXPECT_FALSE(f.launcher->isRecording());
    }
}

TEST(InProcessLauncher, TheVocabularyFileIsReadAndRemovedBeforeTheRecordingStarts) {
    InProcessFixture f;
    const auto file = f.folder / "auren-vocabulary.json";
    // The words are in the "strings" array, and reach the recording's options in the same order.
    writeFile(file, R"({"schemaVersion": 1, "strings": ["Tavaro", "Murmel"]})");
    f.launcher->launch(meetingSettings(), meetingID, f.folder / "Sessions", file);
    // Checked without pumping: the file is read and removed inside launch, not later by the
    // workflow.
    EXPECT_FALSE(entryExists(file));
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.script->seen().size() == 1; }));
    EXPECT_EQ(f.script->seen()[0].vocabulary, (std::vector<std::string>{"Tavaro", "Murmel"}));
    f.launcher->terminate(meetingID);
    // This recording has to end first, or the next launch would be refused as already recording
    // and never get to its missing file.
    ASSERT_TRUE(f.pumpUntilEnded());

    const auto missing = f.folder / "missing.json";
    try {
        // The error comes out of launch itself, so no onExit is needed to learn of it.
        f.launcher->launch(meetingSettings(), newUUIDString(), f.folder / "Sessions", missing);
        ADD_FAILURE() << "a recording started without its vocabulary";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(error.message(), "The vocabulary file " + missing.string() + " does not exist.");
    }
    // A launch that failed leaves the launcher free for the next meeting.
    EXPECT_FALSE(f.launcher->isRecording());
}

TEST(InProcessLauncher, QuittingLeavesTheLabellingToItsChildWhichKeepsTheLease) {
    InProcessFixture f;
    // A closed session for the hook to label. It is not the meeting being launched, whose ID is
    // meetingID.
    LiveSessionFixture session;
    session.close();
    f.script->labelledSession = session.session();
    // Taken here and handed to the hook through the script, since the workflow does not acquire a
    // lease itself.
    f.script->lease = SessionArchive::acquireProcessingLease(session.session(), std::chrono::milliseconds(10),
                                                             testsupport::testEnv());
    const auto ready = f.folder / "ready";
    const auto go = f.folder / "go";
    // Both variables must be set before the hook spawns its child, which takes its steps from the
    // environment.
    const EnvironmentScope cache("XDG_CACHE_HOME", (f.folder / "cache").string());
    const EnvironmentScope steps("LAUNCH_PROBE_STEPS", "err:labelling|touch:" + ready.string() +
                                                           "|await:" + go.string() + "|exit:0");
    f.launcher->launch(meetingSettings(), meetingID, f.folder / "Sessions", std::nullopt);
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.script->seen().size() == 1; }));
    EXPECT_FALSE(f.launcher->leaveLabellingToItsChild());  // still recording: nothing to leave

    f.launcher->terminate(meetingID);
    // Pumping is needed while waiting: the workflow has to notice the stop before it calls the
    // hook that starts the child.
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return entryExists(ready); }));
    // True because labelling is under way now. The hook gives up waiting and the child keeps
    // running.
    EXPECT_TRUE(f.launcher->leaveLabellingToItsChild());
    // The end arrives although "go" has not been written, so quitting does not wait for the
    // labelling.
    ASSERT_TRUE(f.pumpUntilEnded());
    ASSERT_TRUE(f.script->record);
    EXPECT_EQ(f.script->record->state, PostProcessingState::running);
    EXPECT_EQ(f.script->record->message, "Speaker labelling continues in the background.");
    // Dated on the launcher's environment.
    EXPECT_EQ(f.script->record->startedAt, launcherNow);
    EXPECT_EQ(f.script->record->updatedAt, launcherNow);
    const auto child = f.script->record->pid;
    EXPECT_EQ(::kill(child, 0), 0);  // the child goes on
    // The lock is still held after the recording has ended, so no other process can start on the
    // session while the child works.
    EXPECT_EQ(ChildProcess::run("/usr/bin/flock", {"--nonblock", "--conflict-exit-code", "75",
                                                   (session.session() / ".processing.lock").string(), "/bin/true"}),
              75);
    EXPECT_FALSE(f.launcher->isRecording());
    // Its output went to the session's recorder log.
    EXPECT_EQ(ProcessSpawner::lastLine(f.folder / "Logs" / ("recorder-" + meetingID + ".log")), "labelling");
    writeFile(go, "");
    // The launcher left the child behind, so the test lets it finish and reaps it; otherwise it
    // would stay waiting for "go".
    EXPECT_EQ(WEXITSTATUS(waitForChild(child)), 0);
}

}  // namespace InProcessLauncherTests
}  // namespace auren
