/*
 * Starts real child processes through ProcessSpawner and checks what they receive, how failures
 * are reported and how exit statuses are collected. Most children are a probe program that carries
 * out the steps given as arguments; its "report" step writes the descriptors, signals, session and
 * arguments it sees as JSON, which the test reads once the child has ended. Children are waited
 * for within the test that started them, because several tests assert that this process has no
 * children. Signal state and descriptors are process-wide, so they are held in scope objects that
 * put them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "LaunchTestSupport.hpp"

namespace auren {
namespace ProcessSpawnerTests {

using ProcessSpawner::Output;
using namespace testsupport;

// A new descriptor of `file`, at the lowest number from `lowest` on that
// this process does not use: the tests never take over a descriptor another
// part of the process holds (the worker pool's timer, say).
int freeNumberFrom(int file, int lowest) { return ::fcntl(file, F_DUPFD, lowest); }

// A signal blocked on this thread and another ignored by this process for
// the scope: a child must get neither.
class SignalStateScope {
public:
    // A blocked mask and an ignored signal both survive exec, while a caught signal is reset to
    // its default. These are therefore the two states a child would inherit unless the spawn
    // resets them. The mask belongs to the calling thread, the action to the whole process.
    SignalStateScope() {
        sigset_t set;
        ::sigemptyset(&set);
        ::sigaddset(&set, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
        // The struct keyword is required, since sigaction is also the name of a function.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGUSR2, &ignore, &previousAction_);
    }
    // Puts back both saved states, so that later tests in this process do not run with a blocked
    // or ignored signal. It must run on the thread that built the object, because the mask is per
    // thread.
    ~SignalStateScope() {
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        ::sigaction(SIGUSR2, &previousAction_, nullptr);
    }

private:
    sigset_t previousMask_;
    struct sigaction previousAction_ {};
};

// Sets up everything a child could wrongly inherit (a descriptor without close-on-exec, a blocked
// and an ignored signal) and compares the probe's own report with the exact expected state.
TEST(ProcessSpawner, TheChildGetsOnlyItsStreamsAndTheInheritedDescriptorInASessionOfItsOwn) {
    TemporaryFolder folder;
    writeFile(folder / "lease", "lease");
    const UniqueFD lease(::open((folder / "lease").c_str(), O_RDONLY | O_CLOEXEC));
    // This copy would stay open across exec under its own number, 10 or above. Only its move to 3
    // is asked for, so the original number must be missing from the report.
    const UniqueFD ten(freeNumberFrom(lease.get(), 10));  // close-on-exec is not copied
    ASSERT_GE(ten.get(), 10);
    // A descriptor this process leaks (no close-on-exec) must not reach the child.
    const UniqueFD leaked(::open((folder / "lease").c_str(), O_RDONLY));
    // Must be in place before the spawn, since a child takes its mask and ignored signals from the
    // parent at that moment.
    const SignalStateScope signals;

    const auto pid = ProcessSpawner::spawn({.executable = launchProbe(),
                                            .arguments = {"report"},
                                            .standardOutput = Output::file(folder / "out", false),
                                            .standardError = Output::null(),
                                            .inheritedDescriptors = {{ten.get(), 3}},
                                            .newSession = true,
                                            .environment = {{"AUREN_RECORDER_PARENT", "app"}}});
    // Zero and negative numbers stand for groups of processes in wait and kill calls, so the test
    // stops here rather than wait for the wrong child.
    ASSERT_GT(pid, 0);
    const int status = waitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(folder / "out");

    const auto report = probeReport(folder / "out");
    // The whole list is compared, so one extra descriptor of any origin fails the test.
    EXPECT_EQ(report["descriptors"], nlohmann::json({0, 1, 2, 3}));
    // No standard input was given in the options, and the default is /dev/null rather than this
    // process's own input.
    EXPECT_EQ(report["targets"]["0"], "/dev/null");
    EXPECT_EQ(report["targets"]["2"], "/dev/null");
    EXPECT_EQ(report["targets"]["3"], (folder / "lease").string());
    EXPECT_EQ(report["sessionLeader"], true);
    EXPECT_EQ(report["blocked"], nlohmann::json::array());
    EXPECT_EQ(report["ignored"], nlohmann::json::array());
    EXPECT_EQ(report["parent"], "app");
    EXPECT_EQ(report["arguments"], nlohmann::json({"report"}));
}

// Guards against closing only the numbers above the highest target: with targets 3 and 30, the
// numbers 4 to 29 need closing as well.
TEST(ProcessSpawner, ADescriptorBetweenTwoInheritedTargetsIsClosedToo) {
    TemporaryFolder folder;
    writeFile(folder / "lease", "lease");
    writeFile(folder / "other", "other");
    const UniqueFD lease(::open((folder / "lease").c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFD other(::open((folder / "other").c_str(), O_RDONLY | O_CLOEXEC));
    // Three descriptors of this process from 20 on, none close-on-exec:
    // only the two targets (3 and 30) may reach the child, not the sources
    // between them.
    const UniqueFD first(freeNumberFrom(lease.get(), 20));
    // Never passed to the spawn, so nothing but the closing of the gap keeps it from the child.
    const UniqueFD second(freeNumberFrom(lease.get(), 20));
    const UniqueFD third(freeNumberFrom(other.get(), 20));
    ASSERT_GE(first.get(), 20);
    // Keeps the third source below its target of 30, so that the pair is a real move to another
    // number.
    ASSERT_LT(third.get(), 30);
    const auto pid = ProcessSpawner::spawn({.executable = launchProbe(),
                                            .arguments = {"report"},
                                            .standardOutput = Output::file(folder / "out", false),
                                            .standardError = Output::null(),
                                            .inheritedDescriptors = {{first.get(), 3}, {third.get(), 30}}});
    // The report is complete only after the child has ended, so the wait comes before the read.
    ASSERT_EQ(WEXITSTATUS(waitForChild(pid)), 0);
    const auto report = probeReport(folder / "out");
    EXPECT_EQ(report["descriptors"], nlohmann::json({0, 1, 2, 3, 30}));
    EXPECT_EQ(report["targets"]["3"], (folder / "lease").string());
    EXPECT_EQ(report["targets"]["30"], (folder / "other").string());
}

TEST(ProcessSpawner, StandardInputComesFromTheGivenDescriptorAndTheChildStaysInOurSessionWhenAsked) {
    TemporaryFolder folder;
    writeFile(folder / "in", "");
    const UniqueFD input(::open((folder / "in").c_str(), O_RDONLY | O_CLOEXEC));
    const auto pid = ProcessSpawner::spawn({.executable = launchProbe(),
                                            .arguments = {"report"},
                                            .standardInput = input.get(),
                                            .standardOutput = Output::file(folder / "out", false),
                                            .standardError = Output::null(),
                                            .newSession = false});
    waitForChild(pid);
    const auto report = probeReport(folder / "out");
    // Shows that the given descriptor replaced the /dev/null default.
    EXPECT_EQ(report["targets"]["0"], (folder / "in").string());
    EXPECT_EQ(report["sessionLeader"], false);
    // No environment entry was passed this time, so the probe finds no parent value and reports
    // null.
    EXPECT_EQ(report["parent"], nullptr);
}

// Two separate descriptors would each start at offset 0: after "AAAA\n", writing "BB\n" would
// leave "BB\nA\n". With one shared descriptor the offset is shared too, and the second write lands
// after the first.
TEST(ProcessSpawner, StandardErrorSameAsOutputSharesOneDescriptor) {
    TemporaryFolder folder;
    const struct {
        bool append;
        const char* expected;
    } cases[] = {
        // Two descriptors of a truncated file would write over each other.
        {false, "AAAA\nBB\n"},
        {true, "before\nAAAA\nBB\n"},
    };
    for (const auto& c : cases) {
        // Refilled for each case, so that "before" is there to be truncated in the first case and
        // kept in the second.
        writeFile(folder / "both", "before\n");
        const auto pid = ProcessSpawner::spawn({.executable = launchProbe(),
                                                .arguments = {"out:AAAA", "err:BB"},
                                                .standardOutput = Output::file(folder / "both", c.append),
                                                .standardError = Output::sameAsOutput()});
        waitForChild(pid);
        EXPECT_EQ(readFile(folder / "both"), c.expected) << "append " << c.append;
    }
    // A file the spawn creates is the user's alone.
    const auto made = ProcessSpawner::spawn({.executable = launchProbe(),
                                             .arguments = {"out:new"},
                                             .standardOutput = Output::file(folder / "made", true),
                                             .standardError = Output::sameAsOutput()});
    waitForChild(made);
    EXPECT_EQ(readFile(folder / "made"), "new\n");
    // Read and write for the owner, with no bits for group or others.
    EXPECT_EQ(permissionsOf(folder / "made"), 0600u);
    // Removed so that the folder listing at the end can be compared with exactly one name.
    std::filesystem::remove(folder / "made");

    // Nowhere to go: both streams are /dev/null.
    const auto pid = ProcessSpawner::spawn({.executable = launchProbe(),
                                            .arguments = {"report"},
                                            .standardOutput = Output::null(),
                                            .standardError = Output::sameAsOutput()});
    EXPECT_EQ(WEXITSTATUS(waitForChild(pid)), 0);
    // With no output file to share, sameAsOutput must not create one of its own.
    EXPECT_TRUE(entryNames(folder.path()) == std::vector<std::string>{"both"});
}

// The pairs are checked before anything is opened or started, so a refused call leaves neither a
// child nor an output file.
TEST(ProcessSpawner, ABadInheritedDescriptorStartsNothing) {
    TemporaryFolder folder;
    const UniqueFD file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int from = file.get();
    // With a source above 2, the pair that maps it to itself can only be refused for not moving,
    // and not for aiming at a standard stream.
    ASSERT_GE(from, 3);
    // The same check at the end proves something only if there were no children to begin with.
    ASSERT_TRUE(hasNoChildren());
    // One target is a standard stream, one equals its source and one is negative.
    for (const ProcessSpawner::InheritedDescriptor pair :
         {ProcessSpawner::InheritedDescriptor{from, 2}, {from, from}, {from, -1}}) {
        try {
            // The first pair, 10 to 3, fits the rule, so the refusal has to come from looking at
            // the second pair as well.
            ProcessSpawner::spawn({.executable = launchProbe(),
                                   .arguments = {"report"},
                                   .standardOutput = Output::file(folder / "out", false),
                                   .standardError = Output::null(),
                                   .inheritedDescriptors = {{10, 3}, pair}});
            ADD_FAILURE() << "accepted " << pair.from << " -> " << pair.to;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error.message(), "An inherited descriptor must move to a new number above 2.");
        }
    }
    EXPECT_TRUE(hasNoChildren());
    // The output file would have been created if the streams were opened before the check.
    EXPECT_FALSE(entryExists(folder / "out"));
}

// Covers failures at different stages: a program that is not there, one that cannot be executed,
// and an error stream that cannot be opened. The messages give the last part of the path, and the
// full path only for the missing program.
TEST(ProcessSpawner, FailuresNameTheFileOrTheProgramAndLeakNoDescriptor) {
    TemporaryFolder folder;
    // Mode 0600 has no execute bit at all, so exec fails with a permission error even when the
    // tests run as root.
    writeFile(folder / "not-executable", "#!/bin/sh\n");
    ::chmod((folder / "not-executable").c_str(), 0600);
    writeFile(folder / "target", "");
    // The target exists and is writable, so the open below can fail only because the last part of
    // the path is a link.
    std::filesystem::create_symlink(folder / "target", folder / "link");
    // The output is valid in each case, so a failure on the error stream can come after the output
    // is already open, and that descriptor must then be closed.
    const auto out = Output::file(folder / "out", false);
    const struct {
        std::filesystem::path executable;
        Output error;
        AurenError::Kind kind;
        std::string message;
    } cases[] = {
        {folder / "murmel", Output::null(), AurenError::Kind::unavailable,
         "The murmel tool is missing at " + (folder / "murmel").string() + ". Rebuild Murmel with make."},
        {folder / "not-executable", Output::null(), AurenError::Kind::io,
         "Cannot start not-executable: Permission denied."},
        {launchProbe(), Output::file(folder / "missing" / "err", false), AurenError::Kind::io,
         "Cannot open err for the child's output: No such file or directory."},
        {launchProbe(), Output::file(folder / "link", true), AurenError::Kind::io,
         "Cannot open link for the child's output: Too many levels of symbolic links."},
    };
    // Counted after the setup and compared after all the cases, so a single descriptor left open
    // by any one of them shows.
    const auto before = openDescriptorCount();
    for (const auto& c : cases) {
        try {
            ProcessSpawner::spawn({.executable = c.executable, .standardOutput = out, .standardError = c.error});
            ADD_FAILURE() << "started " << c.message;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.message;
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_EQ(openDescriptorCount(), before);
    // The refused link must not have been written through.
    EXPECT_EQ(readFile(folder / "target"), "");
    // A child that was forked but failed to exec would remain as a zombie until reaped.
    EXPECT_TRUE(hasNoChildren());
}

// Covers the reap that does not block, which has three outcomes: an exit status, -1 when there is
// no such child, and nullopt while the child is still running.
TEST(ProcessSpawner, ReapingGivesTheToolsExitStatuses) {
    for (const auto& c : exitCases()) {
        const auto pid = ProcessSpawner::spawnDetached(launchProbe(), c.steps);
        // Cases with a signal are ended from here; the others end by their own steps.
        if (c.signal != 0) ::kill(pid, c.signal);
        // Needed because reapIfExited does not wait. The helper has to leave the status
        // uncollected, or the reap below would return -1.
        ASSERT_TRUE(waitUntilEnded(pid));
        EXPECT_EQ(ProcessSpawner::reapIfExited(pid), c.expected) << c.steps.front();
        // Reaped once: a second reap finds no such child.
        EXPECT_EQ(ProcessSpawner::reapIfExited(pid), -1);
    }
    const auto running = ProcessSpawner::spawnDetached(launchProbe(), {"wait"});
    EXPECT_EQ(ProcessSpawner::reapIfExited(running), std::nullopt);
    ::kill(running, SIGKILL);
    // Collects the killed child, which would otherwise be left as a zombie and upset later checks
    // for no children.
    waitForChild(running);
}

TEST(ProcessSpawner, WaitingReapGivesTheToolsExitStatuses) {
    for (const auto& c : exitCases()) {
        const auto pid = ProcessSpawner::spawnDetached(launchProbe(), c.steps);
        if (c.signal != 0) ::kill(pid, c.signal);
        // No wait beforehand, unlike the test above: this reap itself blocks until the child ends.
        EXPECT_EQ(ProcessSpawner::reap(pid), c.expected) << c.steps.front();
        // Reaped once: a second wait finds no such child.
        EXPECT_EQ(ProcessSpawner::reap(pid), -1);
    }
    EXPECT_TRUE(hasNoChildren());
}

TEST(ProcessSpawner, StartTimeTellsOneProcessFromAnother) {
    // None of these numbers names a single process, so they give no start time rather than that of
    // some other process.
    for (const std::int32_t pid : {0, -1, -4242}) EXPECT_EQ(ProcessSpawner::startTime(pid), std::nullopt) << pid;
    const auto ended = ProcessSpawner::spawnDetached(launchProbe(), {});
    // The child must be reaped first, since a zombie still has an entry in the process table.
    waitForChild(ended);
    EXPECT_EQ(ProcessSpawner::startTime(ended), std::nullopt);

    const auto own = ProcessSpawner::startTime(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(ProcessSpawner::startTime(::getpid()), own);  // the same process, the same time
    const auto child = ProcessSpawner::spawnDetached(launchProbe(), {"wait"});
    // Read while the child is alive but asserted only after it has been killed and collected, so
    // that a failed assertion leaves no child running.
    const auto childStart = ProcessSpawner::startTime(child);
    ::kill(child, SIGKILL);
    waitForChild(child);
    ASSERT_TRUE(childStart);
    // Equality is allowed because times are counted in clock ticks, and the child may start in the
    // same tick as this process.
    EXPECT_GE(*childStart, *own);
    // Start times are microseconds since the Unix epoch, so the clock is converted to the same
    // unit. The 2'000'000 added to the upper bound is two seconds of room for rounding.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Start times are counted in clock ticks after a boot time in whole seconds.
    EXPECT_LE(*childStart, static_cast<std::uint64_t>(now.count()) + 2'000'000);
}

// The "x" given as message appears in none of the categories: they tell what kind of error
// occurred without repeating its text.
TEST(ProcessSpawner, LogCategoriesNameTheKindOfError) {
    EXPECT_EQ(ProcessSpawner::logCategory(AurenError::invalidInput("x")), "invalidInput");
    EXPECT_EQ(ProcessSpawner::logCategory(AurenError::unavailable("x")), "unavailable");
    EXPECT_EQ(ProcessSpawner::logCategory(AurenError::permissionDenied("x")), "permissionDenied");
    EXPECT_EQ(ProcessSpawner::logCategory(AurenError::incomplete("x")), "incomplete");
    EXPECT_EQ(ProcessSpawner::logCategory(AurenError::io("x")), "io");
    EXPECT_EQ(ProcessSpawner::logCategory(CancellationError()), "cancelled");
    // A system error gives its category's name and its number; ENOENT is 2.
    EXPECT_EQ(ProcessSpawner::logCategory(std::system_error(ENOENT, std::generic_category())), "generic 2");
    // Any other exception falls back to its type name and 0. It is passed as an exception_ptr, the
    // form in which a stored exception is held.
    EXPECT_EQ(ProcessSpawner::logCategory(std::make_exception_ptr(std::runtime_error("x"))), "std::runtime_error 0");
}

}  // namespace ProcessSpawnerTests
}  // namespace auren
