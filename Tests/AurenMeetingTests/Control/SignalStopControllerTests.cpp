/*
 * Checks signal handling from outside, by sending real signals to a helper program that answers
 * line commands. A child process is needed because some cases end in the death of the process.
 * Each child must report "ready" before a test goes on, and its end is read from its exit code or
 * raw wait status.
 */
#include "AurenMeeting/Control/SignalStopController.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "Support/ChildProcess.hpp"

namespace auren {
namespace SignalStopControllerTests {

using testsupport::ChildProcess;

std::string probe() { return std::string(AUREN_TEST_HELPERS_DIR) + "/stop_source_probe"; }

std::string ask(ChildProcess& child, const std::string& command) {
    child.send(command);
    return child.readLine();
}

// Asks until the signal watcher has handled what was sent.
bool stopSeen(ChildProcess& child) {
    // `kill` can return before the child has acted on the signal, so the answer is polled for up
    // to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ask(child, "ask") == "stop=yes") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SignalStopController, SignalsRequestTheStopAndTheProcessLivesOn) {
    // A new child for each signal, so each one is tested as the first to arrive.
    for (const int first : {SIGINT, SIGTERM}) {
        ChildProcess child(probe(), {});
        ASSERT_EQ(child.readLine(), "ready");
        EXPECT_EQ(ask(child, "ask"), "stop=no");
        ASSERT_EQ(::kill(child.pid(), first), 0);
        EXPECT_TRUE(stopSeen(child));
        // More signals, both kinds, change nothing and end nothing.
        ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
        ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
        EXPECT_EQ(ask(child, "ask"), "stop=yes");
        child.closeInput();
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST(SignalStopController, AfterRestoringTheDefaultsASignalEndsTheProcess) {
    ChildProcess child(probe(), {});
    ASSERT_EQ(child.readLine(), "ready");
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    // The first SIGINT must be handled before the defaults return; otherwise it could end the
    // child too early.
    ASSERT_TRUE(stopSeen(child));
    ASSERT_EQ(ask(child, "restore"), "restored");
    EXPECT_EQ(ask(child, "restore"), "restored");  // a second call is harmless
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const int status = child.waitStatus();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST(SignalStopController, ABrokenPipeNeverEndsTheProcess) {
    for (const bool restored : {false, true}) {
        ChildProcess child(probe(), {});
        ASSERT_EQ(child.readLine(), "ready");
        if (restored) {
            ASSERT_EQ(ask(child, "restore"), "restored");
        }
        // Leaves the child's output without a reader, so its next write meets a broken pipe.
        // "write" goes through `send`, not `ask`, as no reply can be read any more.
        child.closeOutput();
        child.send("write");
        const int status = child.waitStatus();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "restored: " << restored;
    }
}

}  // namespace SignalStopControllerTests
}  // namespace auren
