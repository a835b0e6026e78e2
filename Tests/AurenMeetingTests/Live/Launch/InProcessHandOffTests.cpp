/*
 * Hands a closed session to a labelling child and checks who holds the processing lease, which
 * record comes back and what stays on disk. The hand-off blocks, so the fixture runs it on a
 * thread while the test steers the child with marker files: the child touches "ready" when it gets
 * there and waits for "go". A flock command in another process tells whether the lease is held.
 * The result may be read only after finish() has joined the thread.
 */
#include <gtest/gtest.h>

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/InProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LaunchTestSupport.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace InProcessHandOffTests {

using namespace testsupport;

// A finished session under its processing lease, a private temporary folder
// and a log folder of the test's own, and the probe as the tool. The
// hand-off runs on a thread of its own, as the recorder runs it.
struct HandOffFixture {
    LiveSessionFixture session;
    TemporaryFolder home;
    // Moves the cache folder into the test's own home. It is set before the hand-off starts, and
    // temporary() looks below the same path.
    EnvironmentScope cache{"XDG_CACHE_HOME", (home / "cache").string()};
    std::shared_ptr<ProcessingLease> lease;
    // Locked because the hand-off adds to the list while the test thread polls its length.
    LockedValue<std::vector<PostProcessingProgress>> progress{{}};
    // Written by the hand-off's thread without a lock; the join in finish() is what makes it
    // readable.
    std::optional<PostProcessingRecord> result;
    // The hand-off's environment: the host's unless a test changes it.
    SystemEnv env;
    // Declared last so that it is destroyed first: a jthread asks for a stop and joins, and the
    // hand-off still uses the members above until then.
    std::jthread running;

    HandOffFixture() {
        session.close();
        lease = SessionArchive::acquireProcessingLease(session.session(), std::chrono::milliseconds(10),
                                                       testsupport::testEnv());
    }

    // The session's labelling log, its folder made as the launcher makes it.
    std::filesystem::path log() const {
        // The optional is opened unchecked, which holds as long as the folder can be made under
        // home.
        return *InProcessLauncher::labellingLog(home / "Logs", session.id(), testsupport::testEnv());
    }
    std::filesystem::path temporary() const { return home / "cache" / "Auren" / "tmp"; }
    std::filesystem::path marker(const std::string& name) const { return home / name; }
    std::size_t progressCount() const { return progress.value().size(); }

    void start(std::vector<std::string> steps, std::optional<std::filesystem::path> log = std::nullopt,
               std::filesystem::path executable = launchProbe()) {
        // start returns before the thread uses its arguments, so they are moved into the lambda.
        // The jthread supplies the stop token itself, and cancel() reaches the hand-off through
        // it.
        running = std::jthread([this, steps = std::move(steps), log = std::move(log),
                                executable = std::move(executable)](std::stop_token caller) {
            result = InProcessLauncher::handOffPostProcessing(
                {.session = session.session(),
                 .lease = lease,
                 .executable = executable,
                 .arguments = steps,
                 .log = log,
                 .progress =
                     [this](const PostProcessingProgress& value) {
                         progress.withLock([&](auto& list) { list.push_back(value); });
                     },
                 .pollInterval = std::chrono::milliseconds(5),
                 .env = env},
                caller);
        });
    }

    // This only asks. The hand-off still ends with a record, which finish() returns.
    void cancel() { running.request_stop(); }

    PostProcessingRecord finish() {
        // Needs an earlier start(), and works once for each start, since a thread cannot be joined
        // twice.
        running.join();
        return *result;
    }

    // Whether a process other than the child can take the session's lease.
    int flockByAThirdProcess() const {
        // Gives 75 when the lock is held elsewhere, and the 0 of /bin/true when it was free. A
        // lock it does get ends with the command, so asking does not change who holds the lease.
        return ChildProcess::run("/usr/bin/flock",
                                 {"--nonblock", "--conflict-exit-code", "75",
                                  (session.session() / ".processing.lock").string(), "/bin/true"});
    }
};

TEST(InProcessLauncher, TheLabellingChildHoldsTheLeaseReportsProgressAndItsRecordIsTheResult) {
    HandOffFixture fixture;
    const auto folder = fixture.session.session().string();
    fixture.start({"progress:" + folder + ":Finding speakers", "touch:" + fixture.marker("ready").string(),
                   "await:" + fixture.marker("go").string(), "record:" + fixture.session.id()});
    ASSERT_TRUE(waitForFile(fixture.marker("ready")));
    EXPECT_TRUE(fixture.lease->isReleased());  // the child holds it now
    // The lease was released on this side and the lock is still taken, so it lives on in the
    // child's inherited descriptor.
    EXPECT_EQ(fixture.flockByAThirdProcess(), 75);
    // Progress is picked up by polling and may arrive later than the marker file.
    ASSERT_TRUE(waitUntil([&] { return fixture.progressCount() > 0; }));

    // The child is held at "go" until here, so the checks above cannot race with its end.
    writeFile(fixture.marker("go"), "");
    const auto record = fixture.finish();
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.sessionID, fixture.session.id());
    EXPECT_EQ(record.message, "Labelled by the probe.");
    const auto progress = fixture.progress.value();
    ASSERT_EQ(progress.size(), 1u);  // the same progress is passed on once
    EXPECT_EQ(progress[0].message, "Finding speakers");
    EXPECT_EQ(fixture.flockByAThirdProcess(), 0);  // the lease ended with the child
    EXPECT_TRUE(entryNames(fixture.temporary()).empty());
}

TEST(InProcessLauncher, AChildThatSaysNothingEndsWithAFailedRecordNamingItsLog) {
    HandOffFixture fixture;
    fixture.start({"exit:1"}, fixture.log());
    const auto record = fixture.finish();
    EXPECT_EQ(record.state, PostProcessingState::failed);
    EXPECT_EQ(record.sessionID, fixture.session.id());
    EXPECT_EQ(record.message, "Speaker labelling stopped (exit code 1). Use Label Speakers in Meetings. Details: " +
                                  fixture.log().string());
    EXPECT_EQ(record.progress, std::nullopt);
    EXPECT_TRUE(record.stages.empty());
    // The record names the child that ran, although this process wrote it.
    EXPECT_GT(record.pid, 0);
    // The log is readable and writable by its owner alone.
    EXPECT_EQ(permissionsOf(fixture.log()), 0600u);
    EXPECT_TRUE(entryNames(fixture.temporary()).empty());

    // Without a usable log the message names none.
    HandOffFixture second;
    // The log's folder does not exist, so the file cannot be opened; the child runs all the same.
    second.start({"exit:1"}, second.home / "missing" / "x.log");
    const auto unlogged = second.finish();
    EXPECT_EQ(unlogged.message, "Speaker labelling stopped (exit code 1). Use Label Speakers in Meetings.");
}

TEST(InProcessLauncher, TheRecordsTheHandOffMakesItselfAreDatedOnItsEnvironment) {
    // Covers both ways the hand-off has to build a record itself: after a child that printed none,
    // and after a failed spawn.
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "a child that says nothing" : "a child that cannot start");
        HandOffFixture fixture;
        // Set before start(), because the hand-off's thread reads the environment. A fixed clock
        // allows exact comparison of the dates.
        fixture.env.wallNow = [] { return dateFromUnixSeconds(1600000000); };
        if (starts) {
            fixture.start({"exit:1"});
        } else {
            fixture.start({}, std::nullopt, fixture.home / "missing-tool");
        }
        const auto record = fixture.finish();
        EXPECT_EQ(record.state, PostProcessingState::failed);
        EXPECT_EQ(record.startedAt, dateFromUnixSeconds(1600000000));
        EXPECT_EQ(record.updatedAt, dateFromUnixSeconds(1600000000));
    }
}

TEST(InProcessLauncher, AFinalPostprocessFileIsTheResultWhenTheChildPrintedNone) {
    HandOffFixture fixture;
    // The child leaves its record as a file in the session folder and prints nothing, so the
    // hand-off has to look there before it calls the run a failure.
    fixture.start({"final:" + fixture.session.session().string(), "exit:0"});
    const auto record = fixture.finish();
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.message, "Labelled by the probe.");
}

TEST(InProcessLauncher, CancellingLeavesTheLabellingToTheChild) {
    HandOffFixture fixture;
    fixture.start({"touch:" + fixture.marker("ready").string(), "await:" + fixture.marker("go").string(), "exit:0"});
    // Makes sure the child is running before the cancellation; otherwise the stop could come
    // before the spawn.
    ASSERT_TRUE(waitForFile(fixture.marker("ready")));
    fixture.cancel();
    const auto record = fixture.finish();
    EXPECT_EQ(record.state, PostProcessingState::running);
    EXPECT_EQ(record.message, "Speaker labelling continues in the background.");
    ASSERT_GT(record.pid, 0);
    // Signal 0 delivers nothing and merely asks whether the process exists.
    EXPECT_EQ(::kill(record.pid, 0), 0);  // still alive
    EXPECT_EQ(fixture.flockByAThirdProcess(), 75);
    writeFile(fixture.marker("go"), "");
    // The hand-off no longer waits for the child, so the test collects it. Waiting also ensures
    // that its descriptors are closed before the lease is checked again.
    EXPECT_EQ(WEXITSTATUS(waitForChild(record.pid)), 0);
    EXPECT_EQ(fixture.flockByAThirdProcess(), 0);
}

TEST(InProcessLauncher, AChildThatCannotStartLeavesTheLeaseHere) {
    HandOffFixture fixture;
    const auto missing = fixture.home / "murmel";
    fixture.start({}, std::nullopt, missing);
    const auto record = fixture.finish();
    EXPECT_EQ(record.state, PostProcessingState::failed);
    // No child exists to be named, so the record carries the pid of this process.
    EXPECT_EQ(record.pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(record.message, "Speaker labelling could not start: The murmel tool is missing at " + missing.string() +
                                  ". Rebuild Murmel with make. Use Label Speakers in Meetings later.");
    // The lease is given up after a successful spawn and not before, so a failed start leaves the
    // session protected here.
    EXPECT_FALSE(fixture.lease->isReleased());
    EXPECT_EQ(fixture.flockByAThirdProcess(), 75);
    EXPECT_TRUE(entryNames(fixture.temporary()).empty());
}

TEST(InProcessLauncher, TheChildHookRunsSessionDiarizeWithTheLeaseAsDescriptorThree) {
    HandOffFixture fixture;
    fixture.env.wallNow = [] { return dateFromUnixSeconds(1600000000); };
    // The hook builds the command line itself, so the probe takes its steps from this variable,
    // separated by "|". The first one prints the arguments it was given to standard error.
    const EnvironmentScope steps("LAUNCH_PROBE_STEPS", "args-err|exit:1");
    const auto hook = InProcessLauncher::childPostProcessHook(launchProbe(), fixture.log(), fixture.env);
    // Called directly, so it blocks until the child ends; an empty stop token never asks it to
    // stop.
    const auto record = hook(fixture.session.session(), fixture.lease, nullptr, {});
    EXPECT_EQ(record.state, PostProcessingState::failed);
    // The record the hand-off made itself is dated on the hook's environment.
    EXPECT_EQ(record.updatedAt, dateFromUnixSeconds(1600000000));
    // Standard error goes to the log, so its last line is the command line as the child saw it.
    EXPECT_EQ(ProcessSpawner::lastLine(fixture.log()),
              "session diarize " + fixture.session.session().string() + " --after-recording --json --lease-fd 3");
}

TEST(InProcessLauncher, TheLabellingLogIsTheRecorderLogOfTheSession) {
    TemporaryFolder folder;
    EXPECT_EQ(InProcessLauncher::labellingLog(folder / "Logs", "S1", testsupport::testEnv()),
              folder / "Logs" / "recorder-S1.log");
    // The folder did not exist before and is made for its owner alone.
    EXPECT_EQ(permissionsOf(folder / "Logs"), 0700u);
    // A plain file where a parent folder is needed makes the creation fail.
    writeFile(folder / "file", "");
    LogCapture log;
    EXPECT_EQ(InProcessLauncher::labellingLog(folder / "file" / "Logs", "S1", testsupport::testEnv()), std::nullopt);
    // The failure is logged once and returned as no log, not thrown, so labelling can go on
    // without one.
    EXPECT_EQ(log.messages("meeting").size(), 1u);
}

TEST(InProcessLauncher, TheLabellingLogFolderIsMadeThroughTheGivenEnvironment) {
    TemporaryFolder folder;
    std::vector<std::filesystem::path> made;
    const SystemEnv watched = testsupport::envWithHooks(
        {.beforeFolderCreate = [&made](const std::filesystem::path& created) { made.push_back(created); }});
    EXPECT_EQ(InProcessLauncher::labellingLog(folder / "Logs", "S1", watched), folder / "Logs" / "recorder-S1.log");
    // Just the missing folder was made through the hook; its parent was there already.
    EXPECT_EQ(made, std::vector<std::filesystem::path>{folder / "Logs"});
}

}  // namespace InProcessHandOffTests
}  // namespace auren
