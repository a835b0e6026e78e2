/*
 * Tests the gate that lets one helper run at a time: `acquire` waits in line, and `release` passes
 * the gate to the next waiter or frees it. The coroutines here take the gate and leave it held, so
 * each test decides when it is released.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperGate.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NaturalVoicesHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoiceHelperGateTests {

using NaturalVoicesHarness::Loop;

// Takes the gate and records `name` once it holds it; the test releases.
Task<void> takeGate(std::shared_ptr<NaturalVoiceHelperGate> gate, std::shared_ptr<std::vector<std::string>> held,
                    std::string name) {
    co_await gate->acquire();
    // Reached only when `acquire` did not throw, so `held` lists the takers that got the gate, in
    // the order they got it.
    held->push_back(std::move(name));
}

struct Waiters {
    Loop loop;
    std::shared_ptr<NaturalVoiceHelperGate> gate = NaturalVoiceHelperGate::make();
    std::shared_ptr<std::vector<std::string>> held = std::make_shared<std::vector<std::string>>();

    LaunchedTask<void> take(const std::string& name) {
        auto task = loop.start(takeGate(gate, held, name));
        // Running the loop until idle puts this taker in the queue, or lets it take the gate,
        // before the next one starts. The order of the calls is therefore the order of the queue.
        loop.main->runUntilIdle();
        return task;
    }
};

TEST(NaturalVoiceHelperGateTests, waitersAreServedInTheirOrderAndACancelledOneThrows) {
    Waiters waiters;
    const auto first = waiters.take("first");
    EXPECT_TRUE(first.isFinished());
    const auto second = waiters.take("second");
    const auto third = waiters.take("third");
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(waiters.gate->waitingCount(), 2u);

    second.cancel();
    ASSERT_TRUE(waiters.loop.pumpUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(testsupport::thrownMessage([&] { second.get(); }), "cancelled");
    EXPECT_EQ(waiters.gate->waitingCount(), 1u);
    EXPECT_TRUE(waiters.gate->isBusy());

    waiters.gate->release();
    ASSERT_TRUE(waiters.loop.pumpUntil([&] { return third.isFinished(); }));
    EXPECT_EQ(*waiters.held, (std::vector<std::string>{"first", "third"}));
    // `release` handed the gate from "first" straight to "third", so it stays busy and needs a
    // second release before it is free.
    EXPECT_TRUE(waiters.gate->isBusy());
    waiters.gate->release();
    EXPECT_FALSE(waiters.gate->isBusy());
}

TEST(NaturalVoiceHelperGateTests, anAcquireCancelledBeforeItStartsChangesNothing) {
    for (const bool held : {false, true}) {
        Waiters waiters;
        if (held) waiters.take("holder");
        // Started directly and not through `take`, which would run the loop and let `acquire`
        // begin before the cancellation.
        auto cancelled = waiters.loop.start(takeGate(waiters.gate, waiters.held, "cancelled"));
        cancelled.cancel();
        ASSERT_TRUE(waiters.loop.pumpUntil([&] { return cancelled.isFinished(); }));
        EXPECT_EQ(testsupport::thrownMessage([&] { cancelled.get(); }), "cancelled") << held;
        // The cancelled call neither takes a free gate nor disturbs a held one.
        EXPECT_EQ(waiters.gate->isBusy(), held);
        EXPECT_EQ(waiters.gate->waitingCount(), 0u);
    }
}

TEST(NaturalVoiceHelperGateTests, aWaiterCancelledAfterTheHandOverHoldsTheGate) {
    Waiters waiters;
    waiters.take("first");
    const auto second = waiters.take("second");
    // The hand-over is decided before the cancellation's removal runs.
    waiters.gate->release();
    second.cancel();
    ASSERT_TRUE(waiters.loop.pumpUntil([&] { return second.isFinished(); }));
    // The waiter must finish normally here. If it threw, its caller would not know that it owns
    // the gate, and nobody would release it.
    EXPECT_EQ(testsupport::thrownMessage([&] { second.get(); }), "no error");
    EXPECT_EQ(*waiters.held, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(waiters.gate->isBusy());
    waiters.gate->release();
    EXPECT_FALSE(waiters.gate->isBusy());
}

}  // namespace NaturalVoiceHelperGateTests
}  // namespace auren
