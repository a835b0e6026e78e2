/*
 * Runs probe commands through CommandRunner and checks the exit code, the record decoded from
 * standard output and the text kept from standard error. The child's output goes through temporary
 * files in the runner's folder, which are read and removed at the end, so most tests finish by
 * finding that folder empty. Tasks and callbacks advance on a ManualExecutor and need pumping.
 * CommandHandle and TemporaryArtifact, which cover stopping the child and naming the files, are
 * also tested on their own.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace CommandRunnerTests {

using namespace testsupport;
using Result = CommandResult<PostProcessingRecord>;

constexpr std::int64_t fourMiB = 4'194'304;

// Members are built in this order, and each later one uses the earlier ones: the launcher takes
// the executor, the runner takes the launcher and the folder.
struct RunnerFixture {
    TemporaryFolder folder;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<MaintenanceLauncher> launcher = MaintenanceLauncher::make(launchProbe(), main,
                                                                              WorkerPool::current().timer());
    CommandRunner runner{launcher, folder.path(), testsupport::testEnv()};

    // Runs `task` on the main executor to its end.
    template <class T>
    LaunchedTask<T> finish(Task<T> task) {
        const auto running = launch(main, std::move(task));
        // EXPECT is used because a fatal ASSERT cannot return from a function with a result. The
        // finished task is handed back unopened, so a caller can also check that get() throws.
        EXPECT_TRUE(pumpUntil(*main, [&] { return running.isFinished(); }));
        return running;
    }
};

TEST(CommandRunner, DecodesTheJSONTheCommandPrintedAndKeepsItsErrors) {
    RunnerFixture fixture;
    // The record comes between error lines and before a non-zero exit, so neither may disturb the
    // decoding. The empty "err:" step prints a blank line.
    const auto result = fixture.finish(fixture.runner.run<PostProcessingRecord>(
                                           {"err:Labelling track mic", "record:S1", "err:", "err:Error: half done",
                                            "exit:3"},
                                           "out", "err", fourMiB))
                            .get();
    EXPECT_EQ(result.code, 3);
    ASSERT_TRUE(result.outcome);
    EXPECT_EQ(result.outcome->sessionID, "S1");
    EXPECT_EQ(result.outcome->state, PostProcessingState::succeeded);
    EXPECT_EQ(result.errors, "Labelling track mic\n\nError: half done\n");
    // The last line loses its "Error: " prefix, while the full text above keeps it.
    EXPECT_EQ(result.lastErrorLine, "half done");
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, OutputThatDoesNotDecodeOrIsTooLargeGivesNoOutcomeButTheTrueStatus) {
    const struct {
        std::vector<std::string> steps;
        std::int64_t cap;
        std::int32_t code;
    } cases[] = {
        {{"out:{\"schemaVersion\": 1", "exit:1"}, fourMiB, 1},
        {{"out:not JSON"}, fourMiB, 0},
        {{"exit:2"}, fourMiB, 2},  // printed nothing
        {{"record:S1"}, 40, 0},    // more than the cap
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a file left behind is blamed on the case that left it.
        RunnerFixture fixture;
        const auto result =
            fixture.finish(fixture.runner.run<PostProcessingRecord>(c.steps, "out", std::nullopt, c.cap)).get();
        // The second and fourth cases exit with 0 and still have no outcome, so a zero code alone
        // does not promise a record.
        EXPECT_EQ(result.code, c.code) << c.steps.front();
        EXPECT_EQ(result.outcome, std::nullopt) << c.steps.front();
        EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
    }
}

TEST(CommandRunner, WithoutAnErrorKindStandardErrorIsDiscarded) {
    RunnerFixture fixture;
    const auto result =
        fixture.finish(fixture.runner.run<PostProcessingRecord>({"err:lost", "record:S2"}, "out", std::nullopt, fourMiB))
            .get();
    EXPECT_TRUE(result.outcome);
    // Passing no kind for the errors means "lost" is not kept anywhere, neither as text nor as a
    // last line.
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.lastErrorLine, std::nullopt);
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, ErrorsOverTheCapAreDroppedButTheirLastLineIsKept) {
    RunnerFixture fixture;
    // 70000 bytes is far below the 4,194,304 allowed for the output, so the errors are held to a
    // smaller limit of their own.
    const auto result = fixture.finish(fixture.runner.run<PostProcessingRecord>(
                                           {"errbytes:70000", "err:Error: out of memory", "exit:1"}, "out", "err",
                                           fourMiB))
                            .get();
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.errors, "");
    // The last line is found even when the whole text is refused, so a failure with very long
    // errors can still be explained.
    EXPECT_EQ(result.lastErrorLine, "out of memory");
}

TEST(CommandRunner, ReadsAndRemovesItsFilesThroughItsEnvironment) {
    // A runner whose environment cannot read the files it made, and counts
    // the removals it makes: the output and the errors read as none, and
    // both files are removed through it.
    int unlinks = 0;
    // failCall gives the error number a call should fail with, or 0 to let it through; here reads
    // of the runner's own files fail with EIO. Counting at one stage makes a removal count once.
    const SystemEnv env = envWithHooks({
        .handOffRemovalHook =
            [&](AtomicFile::HandOffRemovalStage stage, const std::filesystem::path&) {
                if (stage == AtomicFile::HandOffRemovalStage::beforeUnlink) ++unlinks;
            },
        .failCall = [](const std::string& call) { return call.starts_with("read auren-command-") ? EIO : 0; },
    });
    RunnerFixture fixture;
    // Shares the fixture's launcher and folder but not its environment, so the effects below can
    // come only from the hooks.
    const CommandRunner runner(fixture.launcher, fixture.folder.path(), env);
    const auto result =
        fixture.finish(runner.run<PostProcessingRecord>({"err:said", "record:S1"}, "out", "err", fourMiB)).get();
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.outcome, std::nullopt);
    EXPECT_EQ(result.errors, "");
    // One removal for the output file and one for the error file, even though neither could be
    // read.
    EXPECT_EQ(unlinks, 2);
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, ACancelledTaskSpawnsNothingAndLeavesNoFile) {
    RunnerFixture fixture;
    const auto running = launch(fixture.main, fixture.runner.run<PostProcessingRecord>({"exit:0"}, "out", "err", fourMiB));
    // The executor has not been pumped yet, so the task meets the cancellation before it starts a
    // child.
    running.cancel();
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return running.isFinished(); }));
    // With no child there is no exit status to return, so the cancellation itself is the result.
    EXPECT_THROW(running.get(), CancellationError);
    EXPECT_TRUE(fixture.launcher->runningPIDs().empty());
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, CancellingTheTaskStopsTheChildAndStillGivesItsResult) {
    RunnerFixture fixture;
    const auto ready = fixture.folder / "ready";
    const auto running = launch(fixture.main, fixture.runner.run<PostProcessingRecord>(
                                                  {"err:working", "touch:" + ready.string(), "wait"}, "out", "err",
                                                  fourMiB));
    // Takes the task as far as the spawn. waitForFile does not pump the executor, so without this
    // the child would never start.
    fixture.main->runUntilIdle();
    // The probe takes its steps in order: once the file exists, "working" has been written and the
    // cancellation cannot come too early.
    ASSERT_TRUE(waitForFile(ready));
    // The marker lies in the runner's own folder and would spoil the check for leftover files.
    std::filesystem::remove(ready);
    running.cancel();
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return running.isFinished(); }));
    const auto result = running.get();
    // Once a child runs, cancelling sends it SIGTERM and the task still ends normally, with 128 +
    // 15 as its code.
    EXPECT_EQ(result.code, 143);
    EXPECT_EQ(result.lastErrorLine, "working");
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, StartCallsBackOnTheMainExecutorAndItsHandleStopsTheChild) {
    RunnerFixture fixture;
    const auto ready = fixture.folder / "ready";
    std::optional<Result> result;
    // start spawns before it returns, so the pid is known without pumping. The callback writes to
    // a local, which has to live until the callback has run.
    const auto handle = fixture.runner.start<PostProcessingRecord>(
        {"touch:" + ready.string(), "wait"}, "out", "err", fourMiB, [&](Result value) { result = std::move(value); });
    EXPECT_GT(handle->pid(), 0);
    ASSERT_TRUE(waitForFile(ready));
    std::filesystem::remove(ready);
    // True means that a signal was sent to the child.
    EXPECT_TRUE(handle->terminate());
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return result.has_value(); }));
    EXPECT_EQ(result->code, 143);
    EXPECT_TRUE(handle->hasExited());
    EXPECT_FALSE(handle->terminate());  // reaped: nothing is sent any more
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(CommandRunner, AFailedSpawnIsThrownAndLeavesNoFile) {
    RunnerFixture fixture;
    // The folder of this tool does not exist, so the spawn fails.
    const auto launcher = MaintenanceLauncher::make(fixture.folder / "missing" / "murmel", fixture.main,
                                                    WorkerPool::current().timer());
    const CommandRunner runner(launcher, fixture.folder.path(), testsupport::testEnv());
    // start throws to its caller at once, whereas run below keeps the error in the task until
    // get() is called.
    EXPECT_THROW(runner.start<PostProcessingRecord>({"doctor"}, "out", "err", fourMiB, [](Result) {}), AurenError);
    const auto running = fixture.finish(runner.run<PostProcessingRecord>({"doctor"}, "out", "err", fourMiB));
    EXPECT_THROW(running.get(), AurenError);
    EXPECT_EQ(entryNames(fixture.folder.path()), std::vector<std::string>{});
}

TEST(CommandHandle, AStopAskedBeforeThePidIsKnownIsSentWhenItIs) {
    // Spawned without a runner, so the handle learns of the child through storePID alone.
    const auto pid = ProcessSpawner::spawnDetached(launchProbe(), {"wait"});
    CommandHandle handle;
    EXPECT_FALSE(handle.terminate());  // nothing to signal yet
    EXPECT_EQ(handle.pid(), 0);
    // The earlier request was remembered although it returned false: storing the pid sends the
    // SIGTERM. Without it the probe would go on waiting and the next line would not return.
    handle.storePID(pid);
    const int status = waitForChild(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // waitForChild has collected the child, so its pid may be reused; from here on the handle must
    // not signal it.
    handle.markReaped();
    EXPECT_FALSE(handle.terminate());
}

TEST(TemporaryArtifact, IsNamedWithThePrefixAUUIDAndTheKind) {
    const TemporaryArtifact first("out", "/cache/Auren/tmp");
    const TemporaryArtifact second("out", "/cache/Auren/tmp");
    EXPECT_EQ(first.url.parent_path(), std::filesystem::path("/cache/Auren/tmp"));
    const std::string name = first.url.filename().string();
    // 14 characters of prefix, 36 of UUID and 4 of ".out" make 54.
    ASSERT_EQ(name.size(), std::string("auren-command-").size() + 36 + 4);
    EXPECT_TRUE(name.starts_with("auren-command-"));
    EXPECT_TRUE(name.ends_with(".out"));
    EXPECT_TRUE(UUID::parse(name.substr(14, 36)));
    // Parsing and printing again gives the same text only if the name already uses the printed
    // form.
    EXPECT_EQ(name.substr(14, 36), UUID::parse(name.substr(14, 36))->uuidString());  // upper case
    // Same kind and same folder, so the UUID is what keeps two commands from sharing a file.
    EXPECT_NE(first, second);
}

}  // namespace CommandRunnerTests
}  // namespace auren
