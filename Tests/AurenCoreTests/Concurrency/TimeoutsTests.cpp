#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/Timeouts.hpp"
#include "Signals.hpp"

namespace auren {
namespace {

using namespace std::chrono_literals;
using testsupport::makeSignal;
using testsupport::raiseOnDestroy;

constexpr auto forever = std::chrono::hours(1);

// Blocks until the token is stopped.
void waitForStop(std::stop_token token) {
    while (sleepFor(forever, token)) {
    }
}

TEST(Timeouts, OperationThatReturnsInTimeFinishesWithItsValue) {
    const auto outcome = awaitWithTimeout(forever, true, nullptr, nullptr, [](std::stop_token) { return 7; });
    ASSERT_TRUE(outcome.isFinished());
    ASSERT_NE(outcome.value(), nullptr);
    EXPECT_EQ(*outcome.value(), 7);
    EXPECT_EQ(outcome.error(), nullptr);
}

TEST(Timeouts, OperationThatThrowsFinishesWithTheError) {
    const auto outcome = awaitWithTimeout(forever, true, nullptr, nullptr, [](std::stop_token) -> std::string {
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.value(), nullptr);
    ASSERT_NE(outcome.error(), nullptr);
    try {
        std::rethrow_exception(outcome.error());
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "boom");
    }
}

TEST(Timeouts, LateValueReachesTheDiscardHandlerExactlyOnce) {
    auto sawStop = makeSignal();
    auto ended = makeSignal();
    auto discards = std::make_shared<std::atomic<int>>(0);
    auto discarded = std::make_shared<std::atomic<int>>(0);
    const auto outcome = awaitWithTimeout(
        10ms, true, nullptr,
        [discards, discarded](int late) {
            discarded->store(late);
            discards->fetch_add(1);
        },
        [sawStop, guard = raiseOnDestroy(ended)](std::stop_token token) {
            waitForStop(token);
            sawStop->raise();
            return 42;
        });
    EXPECT_TRUE(outcome.isTimedOut());
    sawStop->wait();  // the operation was cancelled
    ended->wait();    // and has ended, after its disposal
    EXPECT_EQ(discards->load(), 1);
    EXPECT_EQ(discarded->load(), 42);
}

TEST(Timeouts, LateErrorIsDropped) {
    auto ended = makeSignal();
    auto discards = std::make_shared<std::atomic<int>>(0);
    const auto outcome = awaitWithTimeout(
        1ms, true, nullptr, [discards](int) { discards->fetch_add(1); },
        [guard = raiseOnDestroy(ended)](std::stop_token token) -> int {
            waitForStop(token);
            throw std::runtime_error("late");
        });
    EXPECT_TRUE(outcome.isTimedOut());
    ended->wait();
    EXPECT_EQ(discards->load(), 0);
}

TEST(Timeouts, LimitOfZeroStillStartsTheOperation) {
    for (const std::chrono::nanoseconds limit : {0ns, -5000000ns}) {
        auto started = makeSignal();
        const auto outcome = awaitWithTimeout(limit, true, nullptr, nullptr, [started](std::stop_token token) {
            started->raise();
            waitForStop(token);
            return 1;
        });
        EXPECT_TRUE(outcome.isTimedOut());
        started->wait();
    }
}

TEST(Timeouts, CancelledCallerEndsTheWaitAndCancelsTheOperation) {
    // Already cancelled when it calls, and cancelled while it waits.
    for (const bool cancelFirst : {true, false}) {
        std::stop_source caller;
        if (cancelFirst) caller.request_stop();
        auto started = makeSignal();
        auto sawStop = makeSignal();
        std::jthread canceller([&] {
            started->wait();
            caller.request_stop();
        });
        const auto outcome = awaitWithTimeout(
            forever, true, nullptr, nullptr,
            [started, sawStop](std::stop_token token) {
                started->raise();
                waitForStop(token);
                sawStop->raise();
                return 1;
            },
            caller.get_token());
        EXPECT_TRUE(outcome.isCancelled()) << cancelFirst;
        sawStop->wait();
    }
}

TEST(Timeouts, NonCancellableWaitIgnoresTheCallersCancellation) {
    std::stop_source caller;
    caller.request_stop();
    const auto finished = awaitWithTimeout(
        forever, false, nullptr, nullptr, [](std::stop_token) { return 5; }, caller.get_token());
    ASSERT_TRUE(finished.isFinished());
    EXPECT_EQ(*finished.value(), 5);

    const auto timedOut = awaitWithTimeout(
        5ms, false, nullptr, nullptr,
        [](std::stop_token token) {
            waitForStop(token);
            return 5;
        },
        caller.get_token());
    EXPECT_TRUE(timedOut.isTimedOut());
    EXPECT_TRUE(caller.stop_requested());  // still there for the caller to see
}

TEST(Timeouts, SharedDeadlineEndsTheStepBeforeItsOwnLimit) {
    auto deadline = std::make_shared<SharedDeadline>();
    const auto instant = BootClock::now() + 20ms;
    deadline->set(instant);
    const auto outcome = awaitWithTimeout(forever, true, deadline, nullptr, [](std::stop_token token) {
        waitForStop(token);
        return 1;
    });
    EXPECT_TRUE(outcome.isTimedOut());
    EXPECT_GE(BootClock::now(), instant);  // not before the deadline
}

TEST(Timeouts, DeadlineInThePastEndsEveryStepThatSharesIt) {
    auto deadline = std::make_shared<SharedDeadline>();
    std::atomic<int> timedOut{0};
    {
        std::vector<std::jthread> steps;
        for (int i = 0; i < 4; ++i) {
            steps.emplace_back([&, deadline] {
                const auto outcome = awaitWithTimeout(forever, true, deadline, nullptr, [](std::stop_token token) {
                    waitForStop(token);
                    return 1;
                });
                if (outcome.isTimedOut()) timedOut.fetch_add(1);
            });
        }
        deadline->set(BootClock::now() - 1s);  // set while the steps wait, or before some start
    }
    EXPECT_EQ(timedOut.load(), 4);
}

TEST(Timeouts, TellsWhetherTheTaskEndedInTime) {
    auto done = detachTask([](std::stop_token) {});
    done.wait();
    EXPECT_TRUE(waitAtMost(forever, done));

    auto release = makeSignal();
    auto slow = detachTask([release](std::stop_token) { release->wait(); });
    EXPECT_FALSE(waitAtMost(5ms, slow));
    EXPECT_FALSE(slow.isCancelled());  // left running
    EXPECT_FALSE(slow.isFinished());
    release->raise();
    slow.wait();

    auto quick = makeSignal();
    auto task = detachTask([quick](std::stop_token) { quick->wait(); });
    std::jthread releaser([quick] { quick->raise(); });
    EXPECT_TRUE(waitAtMost(forever, task));
}

}  // namespace
}  // namespace auren
