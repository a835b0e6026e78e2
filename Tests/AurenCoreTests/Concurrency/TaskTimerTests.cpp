/*
 * Covers a timer moved by hand, whose due calls have run by the time advance or schedule returns,
 * and the live timer, where the test must wait for a signal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "Signals.hpp"

namespace auren {
namespace TaskTimerTests {

using namespace std::chrono_literals;

TEST(ManualTimer, RunsWhatFallsDueInDeadlineOrderWhenMoved) {
    ManualTimer timer;
    const auto start = timer.now();
    std::vector<std::string> fired;
    timer.schedule(start + 3s, [&] { fired.push_back("3 s"); });
    timer.schedule(start + 1s, [&] {
        fired.push_back("1 s");
        // Scheduled from a call that fired: due as well, so it runs too.
        timer.schedule(start + 2s, [&] { fired.push_back("2 s"); });
    });
    const auto cancel = timer.schedule(start + 2s, [&] { fired.push_back("cancelled"); });
    cancel();
    cancel();
    // Three scheduled less one cancelled, the repeated cancel taking nothing more; the nested 2 s
    // call is not added until the 1 s call fires.
    EXPECT_EQ(timer.pendingCount(), 2u);

    timer.advance(500ms);
    EXPECT_TRUE(fired.empty());
    // 500 ms + 2500 ms lands exactly on 3 s, so a deadline equal to the current time counts as
    // due.
    timer.advance(2500ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"1 s", "2 s", "3 s"}));
    EXPECT_EQ(timer.now(), start + 3s);

    // A deadline that has passed runs at once.
    timer.schedule(start, [&] { fired.push_back("past"); });
    EXPECT_EQ(fired.back(), "past");
    EXPECT_EQ(timer.pendingCount(), 0u);
}

TEST(TaskTimer, TheLiveTimerFiresOnItsOwnThread) {
    const auto timer = TaskTimer::live();
    const auto fired = testsupport::makeSignal();
    // The signal is captured by value, so the call holds its own handle to it on the timer's
    // thread.
    timer->schedule(timer->now() + 1ms, [fired] { fired->raise(); });
    fired->wait();
    EXPECT_TRUE(fired->isRaised());
}

}  // namespace TaskTimerTests
}  // namespace auren
