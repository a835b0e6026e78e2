/*
 * Checks how interrupted work ends, mostly by signalling a helper process and reading its stderr
 * and wait status. Signals go to a child because a second one kills its target, which would take
 * the test runner down too. Each child test waits for "ready" first, so that the signal does not
 * race the child's start-up.
 */
#include "AurenCLI/Entry/EvalInterrupt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ToolTestSupport.hpp"

namespace auren {
namespace EvalInterruptTests {

using namespace testsupport;

const std::string notice = "Stopping\u2026 (press Ctrl-C again to quit at once)\n";

// The search resumes one character past each match's start, so overlapping matches count too: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(EvalInterrupt, TheFirstSignalCancelsWithOneNoticeAndItsExitCode) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        ToolProcess process(cliHelper("eval_interrupt_probe"), {});
        ASSERT_NE(process.outputUntil("ready\n").find("ready"), std::string::npos);
        ASSERT_EQ(::kill(process.pid(), signalNumber), 0);
        const int status = process.finish();
        // A normal exit is required here: the child handles the signal and returns a code itself,
        // 130 for SIGINT (2), 143 for SIGTERM (15), 129 for SIGHUP (1).
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        EXPECT_EQ(process.error(), notice + "Cancelled.\n");
    }
}

TEST(EvalInterrupt, WorkThatFinishesAfterTheSignalStillEndsAsInterrupted) {
    ToolProcess process(cliHelper("eval_interrupt_probe"), {"finish"});
    ASSERT_NE(process.outputUntil("ready\n").find("ready"), std::string::npos);
    ASSERT_EQ(::kill(process.pid(), SIGINT), 0);
    // Seeing the notice proves the signal was handled before "done" lets the work finish; without
    // this wait the work could end first.
    ASSERT_EQ(occurrences(process.errorUntil(notice), notice), 1u);
    process.write("done\n");
    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(occurrences(process.error(), notice), 1u);
}

TEST(EvalInterrupt, WithoutASignalTheValueComesBackAndSignalsAreDefaultAgain) {
    const int value = EvalInterrupt::run<int>([](std::stop_token) { return 42; });
    EXPECT_EQ(value, 42);
    // No signal reached this process, so 130 is the value reported without one.
    EXPECT_EQ(EvalInterrupt::lastExitCode(), 130);
    struct sigaction current {};
    // A null new action makes this a pure query that leaves the handler as it is.
    sigaction(SIGINT, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    EXPECT_THROW(EvalInterrupt::run<void>([](std::stop_token) { throw std::runtime_error("failed"); }),
                 std::runtime_error);
}

TEST(EvalInterrupt, ASecondSignalQuitsAtOnce) {
    ToolProcess process(cliHelper("eval_interrupt_probe"), {"linger"});
    ASSERT_NE(process.outputUntil("ready\n").find("ready"), std::string::npos);
    ASSERT_EQ(::kill(process.pid(), SIGINT), 0);
    ASSERT_EQ(occurrences(process.errorUntil(notice), notice), 1u);
    // The notice is written just before the default action comes back: keep
    // asking until the second signal lands after it.
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::kill(process.pid(), SIGINT), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // WNOHANG returns 0 while the child still runs, and its pid once it is reaped. Until then
        // kill succeeds even on a child that has just died, so the assertion above holds on every
        // pass.
        ended = ::waitpid(process.pid(), &status, WNOHANG) == process.pid();
    }
    ASSERT_TRUE(ended) << "the second signal did not end the process";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // The loop's waitpid has already reaped the child; its pid may be reused and must not be
    // waited for or signalled again.
    process.forget();
}

}  // namespace EvalInterruptTests
}  // namespace auren
