/*
 * Drives NaturalHelperRun::whileParentRuns with real forked processes and with threads, checking
 * that a render ends when its parent process is gone, keeps its own result or error while the
 * parent lives, and takes turns with another render of the same output. The tests of a lost parent
 * use three processes: the test, a parent it forks and a helper which that parent forks. The
 * helper reports through a pipe, and end of file on that pipe tells the test that the helper has
 * left. This works only once the test and the parent no longer hold the write end.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperRun.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalHelperRunTests {

using testsupport::testEnv;

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// Compared with the text of the error that the run throws, so it must match that wording exactly.
constexpr const char* parentQuit = "The process that started this render has quit.";

void writeAll(int fd, const std::string& text) {
    // The reports are short lines, far below PIPE_BUF, so a blocking pipe takes each one in a
    // single piece.
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
}

std::string readUntilClosed(int fd) {
    std::string text;
    char buffer[256];
    // read returns 0 only when no process holds the write end any more. An interrupted read is
    // tried again; another error ends the loop with the text so far.
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// In a helper process: the render of `output` guarded by its parent, which
// writes "running" when the body starts, "ended" when the parent's end was
// handled and the run's outcome, then leaves.
[[noreturn]] void helperRender(pid_t parent, const fs::path& folder, int report) {
    // A process whose parent quits is handed to another one, so getppid stops naming `parent`.
    // That holds even while the dead parent is unreaped and its pid still exists.
    NaturalHelperRun::Request request{.parent = parent,
                                      .isAlive = [parent] { return ::getppid() == parent; },
                                      .output = folder / "out.m4a",
                                      .lockFolder = folder / "locks",
                                      .env = testEnv()};
    request.parentEnded = [report] { writeAll(report, "ended\n"); };
    try {
        NaturalHelperRun::whileParentRuns(request, [report](std::stop_token stop) {
            writeAll(report, "running\n");
            sleepFor(std::chrono::minutes(5), stop);
            // The body ends with CancellationError, yet the tests expect the parentQuit text, so
            // the run's own error has to replace the body's.
            if (stop.stop_requested()) throw CancellationError();
        });
        writeAll(report, "finished\n");
    } catch (const std::exception& error) {
        writeAll(report, std::string(error.what()) + "\n");
    }
    ::_exit(0);
}

TEST(NaturalHelperRun, AHelperWhoseParentIsKilledEndsItsRender) {
    TemporaryFolder folder;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // The parent only pauses after this fork, so getppid in the new child still names it.
        if (::fork() == 0) helperRender(::getppid(), folder.path(), report[1]);
        ::close(report[1]);
        for (;;) ::pause();
    }
    ::close(report[1]);
    // Waiting for these 8 bytes makes sure the kill lands while the body is running.
    char line[8] = {};
    ASSERT_EQ(::read(report[0], line, 8), 8);  // "running\n"
    EXPECT_EQ(std::string(line, 8), "running\n");
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // The helper is a grandchild, which waitpid cannot wait for here. Reading to end of file waits
    // for its exit instead.
    EXPECT_EQ(readUntilClosed(report[0]), std::string("ended\n") + parentQuit + "\n");
    ::close(report[0]);
    // The lock was given back.
    NaturalOutputLock::release(
        NaturalOutputLock::acquire({.output = folder / "out.m4a", .lockFolder = folder / "locks", .env = testEnv()}),
        testEnv());
}

TEST(NaturalHelperRun, AParentGoneBeforeTheWatchBeganIsCaughtAndTheBodyNeverRuns) {
    TemporaryFolder folder;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // Named before the fork: the parent may have quit before its child
        // first runs.
        const pid_t started = ::getpid();
        if (::fork() == 0) {
            while (::getppid() == started) ::usleep(1000);  // the parent has quit (unreaped yet)
            // Passes the saved pid, since getppid already names another process by now.
            helperRender(started, folder.path(), report[1]);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    const auto text = readUntilClosed(report[0]);
    ::close(report[0]);
    ::waitpid(parent, nullptr, 0);  // reaped only now: its pidfd could still be had
    // There is no "running" line before "ended", which shows that the body was not started.
    EXPECT_EQ(text, std::string("ended\n") + parentQuit + "\n");
}

// Names the test process itself as the parent and answers that it is alive, so a run built from
// this ends through its body alone.
NaturalHelperRun::Request liveParent(const fs::path& folder, const std::string& output) {
    return {.parent = ::getpid(),
            .isAlive = [] { return true; },
            .output = folder / output,
            .lockFolder = folder / "locks",
            .interval = std::chrono::milliseconds(10),
            .env = testEnv()};
}

TEST(NaturalHelperRun, ARenderWhileTheParentLivesKeepsItsOwnResultOrError) {
    TemporaryFolder folder;
    // Both runs in this test use out.m4a, so the second can start only after the first has given
    // the lock back, here after a normal return.
    EXPECT_EQ(NaturalHelperRun::whileParentRuns(liveParent(folder.path(), "out.m4a"), [](std::stop_token) { return 42; }),
              42);
    bool ended = false;
    auto request = liveParent(folder.path(), "out.m4a");
    request.parentEnded = [&] { ended = true; };
    EXPECT_EQ(thrownMessage([&] {
                  NaturalHelperRun::whileParentRuns(
                      request, [](std::stop_token) { throw AurenError::io("The voice could not be loaded."); });
              }),
              "The voice could not be loaded.");
    EXPECT_FALSE(ended);
}

TEST(NaturalHelperRun, TwoRendersOfOneOutputRunOneAfterTheOther) {
    TemporaryFolder folder;
    std::mutex mutex;
    std::vector<std::string> events;
    const auto note = [&](const std::string& event) {
        std::lock_guard guard(mutex);
        events.push_back(event);
    };
    // firstRunning tells the main thread that the first render holds its lock; releaseFirst keeps
    // that render inside its body until the second one is seen waiting.
    std::atomic<bool> firstRunning{false};
    std::atomic<bool> releaseFirst{false};
    std::thread first([&] {
        NaturalHelperRun::whileParentRuns(liveParent(folder.path(), "out.m4a"), [&](std::stop_token) {
            firstRunning = true;
            while (!releaseFirst.load()) std::this_thread::yield();
            note("first done");
        });
    });
    while (!firstRunning.load()) std::this_thread::yield();

    // Another output renders at once.
    NaturalHelperRun::whileParentRuns(liveParent(folder.path(), "other.m4a"),
                                      [&](std::stop_token) { note("other output"); });

    auto second = liveParent(folder.path(), "out.m4a");
    std::atomic<int> waited{0};
    // The first render can end only through this callback, so the second must have met a held
    // lock. The notice is noted before releaseFirst is set, which keeps it ahead of "first done"
    // in the events.
    second.waiting = [&] {
        ++waited;
        note(NaturalHelperRun::waitingNotice(second.output));
        releaseFirst = true;
    };
    NaturalHelperRun::whileParentRuns(second, [&](std::stop_token) { note("second"); });
    first.join();
    EXPECT_EQ(waited.load(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"other output", "Waiting for an earlier render of out.m4a to stop.",
                                                "first done", "second"}));
}

}  // namespace NaturalHelperRunTests
}  // namespace auren
