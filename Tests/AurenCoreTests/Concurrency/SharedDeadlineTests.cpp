/*
 * Checks that a SharedDeadline keeps the first instant it is given, holds its waiters until then,
 * and lets a stop token end a wait early. The waits use real time: instants 20 ms ahead where the
 * sleep must run out, and an hour ahead, or none at all, where only a cancellation may end it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/SharedDeadline.hpp"

namespace auren {
namespace SharedDeadlineTests {

using namespace std::chrono_literals;

TEST(SharedDeadline, FirstInstantSetWins) {
    SharedDeadline deadline;
    EXPECT_EQ(deadline.instant(), std::nullopt);
    const auto first = BootClock::now() + 1h;
    deadline.set(first);
    deadline.set(first - 30min);  // even an earlier one is ignored
    deadline.set(first + 30min);
    EXPECT_EQ(deadline.instant(), first);
}

TEST(SharedDeadline, WaitThatBeginsAfterTheSetSleepsUntilTheInstant) {
    SharedDeadline deadline;
    const auto instant = BootClock::now() + 20ms;
    deadline.set(instant);
    // A default-constructed stop_token can never report a stop, so only the deadline can end this
    // wait.
    deadline.wait(std::stop_token{});
    EXPECT_GE(BootClock::now(), instant);
}

TEST(SharedDeadline, OneSetReleasesEveryWaiter) {
    SharedDeadline deadline;
    std::atomic<int> released{0};
    std::atomic<int> releasedEarly{0};
    const auto instant = BootClock::now() + 20ms;
    {
        std::vector<std::jthread> waiters;
        for (int i = 0; i < 8; ++i) {
            waiters.emplace_back([&] {
                deadline.wait(std::stop_token{});
                if (BootClock::now() < instant) ++releasedEarly;
                ++released;
            });
        }
        // Some waiters may already be blocked and others not yet started; both kinds must return,
        // and not before the instant. A waiter that was never released would hang the join below.
        deadline.set(instant);
    }  // joins
    EXPECT_EQ(released.load(), 8);
    EXPECT_EQ(releasedEarly.load(), 0);
}

TEST(SharedDeadline, UnsetDeadlineWaitsUntilCancelled) {
    SharedDeadline deadline;
    std::stop_source cancelledBefore;
    cancelledBefore.request_stop();
    // The token is stopped beforehand, so this returns on the test's own thread although no
    // instant is ever set.
    deadline.wait(cancelledBefore.get_token());

    std::jthread waiter([&](std::stop_token token) { deadline.wait(token); });
    // The stop may come before or after the thread enters wait; both orders must end it.
    waiter.request_stop();
    waiter.join();
    EXPECT_EQ(deadline.instant(), std::nullopt);
}

TEST(SharedDeadline, CancelledWaitDoesNotSleepToASetInstant) {
    SharedDeadline deadline;
    deadline.set(BootClock::now() + 1h);
    std::atomic<bool> returned{false};
    std::jthread waiter([&](std::stop_token token) {
        deadline.wait(token);
        returned = true;
    });
    waiter.request_stop();
    waiter.join();  // would take an hour if the sleep ignored the cancellation
    EXPECT_TRUE(returned.load());
    EXPECT_LT(BootClock::now(), *deadline.instant());
}

}  // namespace SharedDeadlineTests
}  // namespace auren
