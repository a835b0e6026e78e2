/*
 * Checks that a OneShot gives its waiter one result, from whichever of delivery, cancellation or
 * time limit comes first, and drops what comes later. Waits are launched on a ManualExecutor, so
 * in most steps the coroutine moves only when the test pumps it, and a ManualTimer moves time only
 * through advance. The usual order is to launch, pump until the wait suspends, deliver, cancel or
 * advance, and pump again before calling get. The last two tests bring in real threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenContent/Web/OneShot.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"

namespace auren {
namespace OneShotTests {

using namespace std::chrono_literals;
using Shot = OneShot<std::string>;

// How a wait ended, as text: the value, "cancelled" or the error's message.
Task<std::string> outcome(Task<std::string> waiting) {
    // The cancellation handler stands first, so a cancellation is reported as such whether or not
    // its type derives from std::exception.
    try {
        co_return co_await std::move(waiting);
    } catch (const CancellationError&) {
        co_return "cancelled";
    } catch (const std::exception& error) {
        co_return std::string("error: ") + error.what();
    }
}

std::exception_ptr failure(const char* message) { return std::make_exception_ptr(std::runtime_error(message)); }

// A fresh fixture per scenario is needed because a shot keeps its first result. The shot is held
// by shared_ptr so that a test can watch it through a weak_ptr.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<Shot> shot = std::make_shared<Shot>();

    // The coroutine first runs when main is pumped, which lets a test deliver or cancel before the
    // wait has begun.
    LaunchedTask<std::string> wait() { return launch(main, outcome(shot->wait())); }
    // The fallback is an exception, so a wait that reaches its limit comes out of outcome as
    // "error: timed out".
    LaunchedTask<std::string> waitAtMost(BootClock::duration timeout) {
        return launch(main, outcome(shot->wait(timeout, failure("timed out"), timer)));
    }
};

TEST(OneShot, ADeliveryBeforeTheWaitIsReturnedAtOnce) {
    Fixture f;
    // With no waiter yet, the first value is stored and the second is dropped rather than
    // replacing it.
    f.shot->resume(std::string("early"));
    f.shot->resume(std::string("second"));
    const auto waiting = f.wait();
    // One step: the wait does not suspend.
    EXPECT_TRUE(f.main->runOne());
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_EQ(waiting.get(), "early");
}

TEST(OneShot, TheFirstDeliveryReachesTheWaiterOnce) {
    struct Case {
        const char* name;
        std::vector<Shot::Result> deliveries;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"two values", {std::string("first"), std::string("second")}, "first"},
        {"an error first", {failure("refused"), std::string("late")}, "error: refused"},
        {"a value before an error", {std::string("kept"), failure("dropped")}, "kept"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto waiting = f.wait();
        // This pump parks the coroutine on the shot, so the deliveries below meet a suspended
        // waiter.
        f.main->runUntilIdle();
        EXPECT_FALSE(waiting.isFinished()) << c.name;
        for (const auto& delivery : c.deliveries) f.shot->resume(delivery);
        EXPECT_EQ(f.main->runUntilIdle(), 1u) << c.name;  // resumed once
        EXPECT_EQ(waiting.get(), c.expected) << c.name;
    }
}

TEST(OneShot, CancellationEndsAWaitWithoutAResult) {
    Fixture f;
    const auto waiting = f.wait();
    f.main->runUntilIdle();
    waiting.cancel();
    f.main->runUntilIdle();
    EXPECT_EQ(waiting.get(), "cancelled");
    f.shot->resume(std::string("late"));  // dropped
    // Zero steps show that the late value found no waiter to queue.
    EXPECT_EQ(f.main->runUntilIdle(), 0u);

    // A result that came first wins over a later cancellation.
    Fixture g;
    const auto answered = g.wait();
    g.main->runUntilIdle();
    // Delivery and cancellation both happen before the next pump, so the order of the calls
    // decides, not the moment the coroutine runs again.
    g.shot->resume(std::string("answer"));
    answered.cancel();
    g.main->runUntilIdle();
    EXPECT_EQ(answered.get(), "answer");

    // A task cancelled before it waits ends at once, unless a result is there.
    Fixture h;
    const auto early = h.wait();
    early.cancel();
    h.main->runUntilIdle();
    EXPECT_EQ(early.get(), "cancelled");
    Fixture k;
    k.shot->resume(std::string("there"));
    const auto delivered = k.wait();
    delivered.cancel();
    k.main->runUntilIdle();
    EXPECT_EQ(delivered.get(), "there");
}

TEST(OneShot, ATimedWaitDeliversItsFallbackAtTheLimitOnly) {
    Fixture f;
    const auto waiting = f.waitAtMost(2s);
    f.main->runUntilIdle();
    // One nanosecond short of the limit must not end the wait; the next advance lands exactly on 2
    // s and must.
    f.timer->advance(2s - 1ns);
    f.main->runUntilIdle();
    EXPECT_FALSE(waiting.isFinished());
    f.timer->advance(1ns);
    f.main->runUntilIdle();
    EXPECT_EQ(waiting.get(), "error: timed out");
}

TEST(OneShot, AZeroTimeoutGivesTheFallbackUnlessAResultIsThere) {
    // A negative limit behaves like zero. The timer is never advanced here, so the fallback has to
    // come without time passing.
    for (const BootClock::duration timeout : {0s, -1s}) {
        Fixture f;
        const auto waiting = f.waitAtMost(timeout);
        f.main->runUntilIdle();
        EXPECT_EQ(waiting.get(), "error: timed out");
    }
    // A stored result is looked at before the limit, so it wins even when no waiting is allowed.
    Fixture g;
    g.shot->resume(std::string("there"));
    const auto delivered = g.waitAtMost(0s);
    g.main->runUntilIdle();
    EXPECT_EQ(delivered.get(), "there");
}

TEST(OneShot, ATimerAfterTheWaitDeliversNothing) {
    Fixture f;
    const auto waiting = f.waitAtMost(5s);
    f.main->runUntilIdle();
    // One pending entry proves the wait armed the timer, which gives the zero after the delivery
    // its meaning.
    EXPECT_EQ(f.timer->pendingCount(), 1u);
    f.shot->resume(std::string("in time"));
    f.main->runUntilIdle();
    EXPECT_EQ(waiting.get(), "in time");
    EXPECT_EQ(f.timer->pendingCount(), 0u);  // cancelled with the wait
    f.timer->advance(10s);
    EXPECT_EQ(f.main->runUntilIdle(), 0u);

    // The timer holds the object weakly: it neither keeps it nor touches it.
    Fixture g;
    const std::weak_ptr<Shot> weak = g.shot;
    const auto cancelled = g.waitAtMost(5s);
    g.main->runUntilIdle();
    cancelled.cancel();
    g.main->runUntilIdle();
    EXPECT_EQ(cancelled.get(), "cancelled");
    // Drops the fixture's own reference. If the timer or the finished task still held the shot,
    // the weak pointer would not expire.
    g.shot.reset();
    EXPECT_TRUE(weak.expired());
    g.timer->advance(10s);
}

// Deliveries from several threads, and a timer firing on another thread,
// race for one waiter: exactly one result reaches it.
TEST(OneShotThreads, ExactlyOneOfRacingDeliveriesReachesTheWaiter) {
    // A single round may miss an unlucky interleaving, so the race is repeated with new objects.
    for (int round = 0; round < 50; ++round) {
        Fixture f;
        const auto waiting = f.waitAtMost(1s);
        // The wait has to be suspended with its 1 s limit armed before the threads start,
        // otherwise the advance would have nothing to fire.
        f.main->runUntilIdle();
        // Holds the threads back until all four exist, so that they start close together.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            // The index is captured by value because the loop changes it while the thread is
            // running.
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                f.shot->resume(std::to_string(i));
            });
        }
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            f.timer->advance(1s);
        });
        go = true;
        for (auto& thread : threads) thread.join();
        // All threads have been joined, so this one step accounts for all four attempts; a second
        // resumption would raise the count.
        EXPECT_EQ(f.main->runUntilIdle(), 1u);
        const std::string result = waiting.get();
        EXPECT_TRUE(result == "0" || result == "1" || result == "2" || result == "error: timed out") << result;
    }
}

TEST(OneShotThreads, AWaiterOnAnotherThreadIsResumedThere) {
    Fixture f;
    const auto waiting = f.wait();
    // The pump yields when nothing is queued, since the delivery may come before the wait suspends
    // or after it. Both orders must end with the same value.
    std::thread pump([&] {
        while (!waiting.isFinished()) {
            if (!f.main->runOne()) std::this_thread::yield();
        }
    });
    std::thread deliverer([&] { f.shot->resume(std::string("across threads")); });
    deliverer.join();
    pump.join();
    EXPECT_EQ(waiting.get(), "across threads");
}

}  // namespace OneShotTests
}  // namespace auren
