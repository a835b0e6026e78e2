#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "Signals.hpp"
#include "ThreadCount.hpp"

namespace auren {
namespace TimeoutsTests {

using namespace std::chrono_literals;
using testsupport::makeSignal;
using testsupport::raiseOnDestroy;

constexpr auto forever = std::chrono::hours(1);

// Every case runs its operations on a pool of its own, joined at its end.
class Timeouts : public ::testing::Test {
protected:
    WorkerPool workers;
};

// Blocks until the token is stopped.
void waitForStop(std::stop_token token) {
    while (sleepFor(forever, token)) {
    }
}

TEST_F(Timeouts, OperationThatReturnsInTimeFinishesWithItsValue) {
    const auto outcome = awaitWithTimeout(workers, forever, {}, [](std::stop_token) { return 7; });
    ASSERT_TRUE(outcome.isFinished());
    ASSERT_NE(outcome.value(), nullptr);
    EXPECT_EQ(*outcome.value(), 7);
    EXPECT_EQ(outcome.error(), nullptr);
}

TEST_F(Timeouts, OperationThatThrowsFinishesWithTheError) {
    const auto outcome = awaitWithTimeout(workers, forever, {}, [](std::stop_token) -> std::string {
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

TEST_F(Timeouts, LateValueReachesTheDiscardHandlerExactlyOnce) {
    auto sawStop = makeSignal();
    auto ended = makeSignal();
    auto discards = std::make_shared<std::atomic<int>>(0);
    auto discarded = std::make_shared<std::atomic<int>>(0);
    const auto outcome = awaitWithTimeout(workers, 10ms,
        {.discardingLate = [discards, discarded](int late) {
            discarded->store(late);
            discards->fetch_add(1);
        }},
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

TEST_F(Timeouts, LateErrorIsDropped) {
    auto ended = makeSignal();
    auto discards = std::make_shared<std::atomic<int>>(0);
    const auto outcome = awaitWithTimeout(workers, 1ms, {.discardingLate = [discards](int) { discards->fetch_add(1); }},
        [guard = raiseOnDestroy(ended)](std::stop_token token) -> int {
            waitForStop(token);
            throw std::runtime_error("late");
        });
    EXPECT_TRUE(outcome.isTimedOut());
    ended->wait();
    EXPECT_EQ(discards->load(), 0);
}

TEST_F(Timeouts, LimitOfZeroStillStartsTheOperation) {
    for (const std::chrono::nanoseconds limit : {0ns, -5000000ns}) {
        auto started = makeSignal();
        const auto outcome = awaitWithTimeout(workers, limit, {}, [started](std::stop_token token) {
            started->raise();
            waitForStop(token);
            return 1;
        });
        EXPECT_TRUE(outcome.isTimedOut());
        started->wait();
    }
}

TEST_F(Timeouts, CancelledCallerEndsTheWaitAndCancelsTheOperation) {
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
        const auto outcome = awaitWithTimeout(workers, 
            forever, {}, [started, sawStop](std::stop_token token) {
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

TEST_F(Timeouts, NonCancellableWaitIgnoresTheCallersCancellation) {
    std::stop_source caller;
    caller.request_stop();
    const auto finished = awaitWithTimeout(workers, 
        forever, {.cancellable = false}, [](std::stop_token) { return 5; }, caller.get_token());
    ASSERT_TRUE(finished.isFinished());
    EXPECT_EQ(*finished.value(), 5);

    const auto timedOut = awaitWithTimeout(workers, 
        5ms, {.cancellable = false}, [](std::stop_token token) {
            waitForStop(token);
            return 5;
        },
        caller.get_token());
    EXPECT_TRUE(timedOut.isTimedOut());
    EXPECT_TRUE(caller.stop_requested());  // still there for the caller to see
}

TEST_F(Timeouts, SharedDeadlineEndsTheStepBeforeItsOwnLimit) {
    auto deadline = std::make_shared<SharedDeadline>();
    const auto instant = BootClock::now() + 20ms;
    deadline->set(instant);
    const auto outcome = awaitWithTimeout(workers, forever, {.deadline = deadline}, [](std::stop_token token) {
        waitForStop(token);
        return 1;
    });
    EXPECT_TRUE(outcome.isTimedOut());
    EXPECT_GE(BootClock::now(), instant);  // not before the deadline
}

TEST_F(Timeouts, DeadlineInThePastEndsEveryStepThatSharesIt) {
    auto deadline = std::make_shared<SharedDeadline>();
    std::atomic<int> timedOut{0};
    {
        std::vector<std::jthread> steps;
        for (int i = 0; i < 4; ++i) {
            steps.emplace_back([&, deadline] {
                const auto outcome = awaitWithTimeout(workers, forever, {.deadline = deadline}, [](std::stop_token token) {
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

TEST_F(Timeouts, TellsWhetherTheTaskEndedInTime) {
    auto done = startTask(workers, [](std::stop_token) {});
    done.wait();
    EXPECT_TRUE(waitAtMost(workers, forever, done));

    auto release = makeSignal();
    auto slow = startTask(workers, [release](std::stop_token) { release->wait(); });
    EXPECT_FALSE(waitAtMost(workers, 5ms, slow));
    EXPECT_FALSE(slow.isCancelled());  // left running
    EXPECT_FALSE(slow.isFinished());
    release->raise();
    slow.wait();

    auto quick = makeSignal();
    auto task = startTask(workers, [quick](std::stop_token) { quick->wait(); });
    std::jthread releaser([quick] { quick->raise(); });
    EXPECT_TRUE(waitAtMost(workers, forever, task));
}

TEST_F(Timeouts, ManyBoundedWaitsKeepTheThreadCountConstant) {
    // Finished, timed out (its operation abandoned and stopped), and ended by
    // a shared deadline: each kind reuses the pool's threads and its timer.
    // Each round waits for its two abandoned operations to end before the
    // next starts, so a loaded machine cannot pile them up: what is counted
    // is reuse, not how fast stopped work winds down.
    const auto oneOfEach = [&] {
        auto ended = std::make_shared<std::latch>(2);
        awaitWithTimeout(workers, forever, {}, [](std::stop_token) { return 1; });
        awaitWithTimeout(workers, 0ns, {}, [ended](std::stop_token token) {
            waitForStop(token);
            ended->count_down();
            return 2;
        });
        auto deadline = std::make_shared<SharedDeadline>();
        deadline->set(BootClock::now());
        awaitWithTimeout(workers, forever, {.deadline = deadline}, [ended](std::stop_token token) {
            waitForStop(token);
            ended->count_down();
            return 3;
        });
        ended->wait();
    };
    for (int i = 0; i < 20; ++i) oneOfEach();
    const std::size_t threads = testsupport::settledThreadCount();
    for (int i = 0; i < 300; ++i) oneOfEach();
    // 900 waits, each of which used to start two or three threads: the pool
    // holds a few (a thread whose operation has just ended may not be idle
    // yet when the next wait starts), and the process gains no more than the
    // pool does.
    EXPECT_LE(workers.threadCount(), 12u);
    EXPECT_LE(testsupport::threadsInProcess(), threads + 12);
}

// Notes the thread that destroys the last copy of the work holding it.
struct DestroyedOn {
    std::atomic<std::thread::id> thread;
    struct Witness {
        explicit Witness(std::shared_ptr<DestroyedOn> record) : record(std::move(record)) {}
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        std::shared_ptr<DestroyedOn> record;
        ~Witness() { record->thread = std::this_thread::get_id(); }
    };
};

TEST(BlockingTimeouts, OperationDroppedByTheShutdownEndsTheWaitCancelled) {
    // The pool's one thread is busy, so the operation waits in the queue
    // until the shutdown drops it; the waiter is not a thread of the pool and
    // ignores its own cancellation. A wait that reaches the pool after the
    // shutdown began is refused at once instead (cancelled as well): rounds
    // repeat until one operation was taken from the queue by the shutdown.
    bool droppedFromTheQueue = false;
    for (int round = 0; round < 100 && !droppedFromTheQueue; ++round) {
        auto pool = std::make_unique<WorkerPool>(1);
        auto busy = makeSignal();
        ASSERT_TRUE(pool->submit([busy](std::stop_token token) {
            busy->raise();
            waitForStop(token);
        }));
        busy->wait();

        auto calling = makeSignal();
        auto ran = makeSignal();
        auto destroyed = std::make_shared<DestroyedOn>();
        auto ended = std::make_shared<std::promise<TimedOutcome<int>::Kind>>();
        std::thread waiter([pool = pool.get(), calling, ran, destroyed, ended] {
            calling->raise();
            const auto outcome = awaitWithTimeout(
                *pool, forever, {.cancellable = false}, [ran, witness = std::make_shared<DestroyedOn::Witness>(destroyed)](
                    std::stop_token) {
                    ran->raise();
                    return 1;
                });
            ended->set_value(outcome.kind());
        });
        calling->wait();
        // Time for the waiter to hand its operation to the pool: on a busy
        // machine the shutdown could otherwise come first in every round.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pool->shutdown();

        // Bounded only so that a wait that never ends fails instead of
        // hanging (the waiter and its pool are then left behind).
        auto result = ended->get_future();
        if (result.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the wait for a dropped operation never ended";
            waiter.detach();
            (void)pool.release();
            return;
        }
        waiter.join();
        EXPECT_EQ(result.get(), TimedOutcome<int>::Kind::cancelled) << round;
        EXPECT_FALSE(ran->isRaised()) << round;
        droppedFromTheQueue = destroyed->thread.load() == std::this_thread::get_id();
    }
    EXPECT_TRUE(droppedFromTheQueue);
}

}  // namespace TimeoutsTests
}  // namespace auren
