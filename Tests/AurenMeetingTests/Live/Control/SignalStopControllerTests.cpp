#include "AurenMeeting/Live/Control/SignalStopController.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ask(child, "ask") == "stop=yes") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SignalStopController, SignalsRequestTheStopAndTheProcessLivesOn) {
    for (const int first : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(first);
        ChildProcess child(probe(), {});
        ASSERT_EQ(child.readLine(), "ready");
        EXPECT_EQ(ask(child, "ask"), "stop=no");
        EXPECT_EQ(ask(child, "signal"), "signal=none");
        ASSERT_EQ(::kill(child.pid(), first), 0);
        EXPECT_TRUE(stopSeen(child));
        // More signals, every kind, change nothing and end nothing.
        for (const int more : {SIGINT, SIGTERM, SIGHUP}) ASSERT_EQ(::kill(child.pid(), more), 0);
        EXPECT_EQ(ask(child, "ask"), "stop=yes");
        EXPECT_EQ(ask(child, "signal"), "signal=" + std::to_string(first));
        child.closeInput();
        EXPECT_EQ(child.wait(), 0);
    }
}

// Once restored, a signal ends the process by its own default action; the
// notice set at that moment is told first, and none when it was cleared or
// never set. Restored signals stay at their default action when the
// controller is gone.
TEST(SignalStopController, AfterRestoringTheDefaultsASignalEndsTheProcess) {
    struct Case {
        const char* what;
        int signal;
        std::vector<std::string> commands;  // after the stop and the restore
        std::string told;
    };
    const Case cases[] = {
        {"interrupt", SIGINT, {}, ""},
        {"termination with a notice", SIGTERM, {"notice Audio saved; finish it later."},
         "told: Audio saved; finish it later.\n"},
        {"hangup with a notice", SIGHUP, {"notice first", "notice second"}, "told: second\n"},
        {"cleared notice", SIGHUP, {"notice first", "clear"}, ""},
        {"controller gone", SIGTERM, {"notice first", "destroy"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child(probe(), {});
        ASSERT_EQ(child.readLine(), "ready");
        ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
        ASSERT_TRUE(stopSeen(child));
        ASSERT_EQ(ask(child, "restore"), "restored");
        EXPECT_EQ(ask(child, "restore"), "restored");  // a second call is harmless
        for (const auto& command : c.commands) ASSERT_FALSE(ask(child, command).empty()) << command;
        ASSERT_EQ(::kill(child.pid(), c.signal), 0);
        EXPECT_EQ(child.readAll(), c.told);
        child.closeInput();  // a process the signal left alive ends here
        const int status = child.waitStatus();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

// Started under nohup, the recorder keeps ignoring hangups, before and after
// the restore: they neither stop it nor end it.
TEST(SignalStopController, AnIgnoredHangupStaysIgnored) {
    ChildProcess child(probe(), {"nohup"});
    ASSERT_EQ(child.readLine(), "ready");
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    EXPECT_EQ(ask(child, "ask"), "stop=no");
    ASSERT_EQ(ask(child, "restore"), "restored");
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    EXPECT_EQ(ask(child, "ask"), "stop=no");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

TEST(SignalStopController, ABrokenPipeNeverEndsTheProcess) {
    for (const bool restored : {false, true}) {
        ChildProcess child(probe(), {});
        ASSERT_EQ(child.readLine(), "ready");
        if (restored) {
            ASSERT_EQ(ask(child, "restore"), "restored");
        }
        child.closeOutput();
        child.send("write");
        const int status = child.waitStatus();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "restored: " << restored;
    }
}

}  // namespace SignalStopControllerTests
}  // namespace auren
