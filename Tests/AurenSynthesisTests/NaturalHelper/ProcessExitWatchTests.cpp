/*
 * Checks ProcessExitWatch, which calls a handler once when the watched process ends or is found to
 * be gone already. Where an exit is expected, the tests wait for fired(), then cancel the watch
 * before they count the handler's calls. WaitingChild supplies a real process whose end the test
 * decides.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "Support/TestEnv.hpp"
#include "AurenSynthesis/NaturalHelper/ProcessExitWatch.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ProcessExitWatchTests {

using testsupport::testEnv;

// A child process that lives until its pipe is closed.
struct WaitingChild {
    int pipe[2]{-1, -1};
    pid_t pid = -1;
    WaitingChild() {
        if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe[1]);
            // Blocks until the write end is closed, and read then returns 0. The child had to
            // close its own copy first, or it would keep itself waiting.
            char byte;
            [[maybe_unused]] auto got = ::read(pipe[0], &byte, 1);
            ::_exit(0);
        }
        ::close(pipe[0]);
    }
    // Setting the descriptor to -1 makes a repeated call do nothing, so reap can call this again
    // after a test has.
    void end() {
        if (pipe[1] >= 0) ::close(pipe[1]);
        pipe[1] = -1;
    }
    // The pipe is closed first, as waitpid would otherwise wait for a child that never ends. The
    // pid of -1 keeps the destructor from waiting a second time.
    void reap() {
        end();
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~WaitingChild() { reap(); }
};

TEST(ProcessExitWatch, FiresOnceWhenTheProcessEnds) {
    WaitingChild child;
    std::atomic<int> exits{0};
    ProcessExitWatch watch({child.pid, [] { return true; }, [&] { ++exits; }, testEnv()});
    EXPECT_FALSE(watch.fired());
    child.end();
    // The child has ended but is not reaped until below, so the watch must fire without help from
    // waitpid.
    EXPECT_TRUE(testsupport::waitUntil([&] { return watch.fired(); }));
    child.reap();
    watch.cancel();
    EXPECT_EQ(exits.load(), 1);
}

TEST(ProcessExitWatch, AProcessGoneBeforeTheWatchBeganFiresAtOnce) {
    // A liveness test that already answers false (a helper whose parent
    // quit: getppid names another process), and a process already reaped.
    WaitingChild reaped;
    // Copied beforehand, since reap resets the child's pid to -1.
    const pid_t gone = reaped.pid;
    reaped.reap();
    struct Case {
        const char* name;
        pid_t pid;
        bool alive;
    };
    // Each case has one sign of the end: first a running process that the liveness test denies,
    // then a reaped pid that it still calls alive.
    for (const Case& c : {Case{"liveness says gone", ::getpid(), false}, Case{"reaped", gone, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> exits{0};
        ProcessExitWatch watch({c.pid, [&] { return c.alive; }, [&] { ++exits; }, testEnv()});
        EXPECT_TRUE(testsupport::waitUntil([&] { return watch.fired(); }));
        watch.cancel();
        EXPECT_EQ(exits.load(), 1);
    }
}

TEST(ProcessExitWatch, CancellingAWatchOfALiveProcessJoinsWithoutFiring) {
    std::atomic<int> exits{0};
    {
        ProcessExitWatch watch({::getpid(), [] { return true; }, [&] { ++exits; }, testEnv()});
        watch.cancel();
        // A second cancel must be harmless.
        watch.cancel();
        EXPECT_FALSE(watch.fired());
    }
    ProcessExitWatch dropped({::getpid(), [] { return true; }, [&] { ++exits; }, testEnv()});  // joined by its destructor
    EXPECT_EQ(exits.load(), 0);
}

}  // namespace ProcessExitWatchTests
}  // namespace auren
