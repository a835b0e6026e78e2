/*
 * Checks that a bounded wait ends as finished, timed out or cancelled, what becomes of the
 * operation it leaves behind, and that many waits do not add threads. Most tests pair a
 * ManualExecutor with a ManualTimer: time moves only through advance and tasks only when the
 * executor is run, so an advance has to be followed by a run before its effect can be read. Gates
 * decide when an operation ends, and a Probe records what it saw. The last test uses a worker pool
 * and its live timer instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "ExecutorPump.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "ThreadCount.hpp"

namespace auren {
namespace TaskTimeoutsTests {

using namespace std::chrono_literals;
using testsupport::pumpUntil;

// What an operation saw: whether it started, and whether it was cancelled.
struct Probe {
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
};

// Yields `value` once `gate` delivers; notes a cancellation seen meanwhile.
Task<int> gated(std::shared_ptr<Probe> probe, Pending<int> gate, int value) {
    probe->started = true;
    co_await std::move(gate);
    // The token is read only after the gate has delivered, so `cancelled` stays false until then
    // even if the cancellation came long before. A test has to resolve the gate and run the
    // executor before it checks the flag.
    probe->cancelled = (co_await currentToken()).stop_requested();
    co_return value;
}

Task<int> throwing(std::shared_ptr<Probe> probe) {
    probe->started = true;
    throw std::runtime_error("operation failed");
    // Keeps this a coroutine, so the error ends the operation's task and not the call that creates
    // it.
    co_return 0;
}

Task<TimedOutcome<int>> bounded(std::shared_ptr<TaskTimer> timer, BootClock::duration limit, bool cancellable,
                                std::shared_ptr<SharedDeadline> deadline, std::shared_ptr<std::vector<int>> late,
                                Task<int> operation) {
    std::function<void(int)> discard;
    // With a null `late`, `discard` stays empty and no disposal is given. Otherwise the lambda
    // shares ownership of the vector, since a late value can arrive after this coroutine has
    // ended.
    if (late) discard = [late](int value) { late->push_back(value); };
    auto outcome = co_await awaitWithTimeout<int>(
        std::move(timer), limit,
        {.cancellable = cancellable, .deadline = std::move(deadline), .discardingLate = std::move(discard)},
        std::move(operation));
    co_return outcome;
}

// A plain struct that a test creates itself, not a gtest fixture, so one test can have several
// independent executors and clocks, as with `f` and `g` below.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::shared_ptr<std::vector<int>> late = std::make_shared<std::vector<int>>();
};

TEST(AwaitWithTimeoutTask, AnOperationThatEndsInTimeFinishes) {
    Fixture f;
    auto gate = makePending<int>();
    const auto task = launch(f.main, bounded(f.timer, 5s, true, nullptr, f.late, gated(f.probe, std::move(gate.second), 7)));
    f.main->runUntilIdle();
    EXPECT_TRUE(f.probe->started);
    // One second short of the limit, so the timer entry is still pending when the operation ends
    // and has to be removed by the wait.
    f.timer->advance(4s);
    gate.first.resolve(0);
    f.main->runUntilIdle();

    const auto outcome = task.get();
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(*outcome.value(), 7);
    EXPECT_FALSE(f.probe->cancelled);
    EXPECT_EQ(f.timer->pendingCount(), 0u);  // the timer was cancelled
    EXPECT_TRUE(f.late->empty());

    Fixture g;
    const auto failed = launch(g.main, bounded(g.timer, 5s, true, nullptr, g.late, throwing(g.probe)));
    g.main->runUntilIdle();
    // An operation that throws also counts as finished: the outcome has a null value and carries
    // the exception in error(), so get itself does not throw.
    ASSERT_TRUE(failed.get().isFinished());
    EXPECT_EQ(failed.get().value(), nullptr);
    EXPECT_THROW(std::rethrow_exception(failed.get().error()), std::runtime_error);
}

TEST(AwaitWithTimeoutTask, AnOperationThatOutlastsTheLimitTimesOutAndIsCancelled) {
    Fixture f;
    auto gate = makePending<int>();
    const auto task = launch(f.main, bounded(f.timer, 5s, true, nullptr, f.late, gated(f.probe, std::move(gate.second), 7)));
    f.main->runUntilIdle();
    // Stops 1 ms short of the 5 s limit; the next advance reaches it exactly, which is already
    // enough to time out.
    f.timer->advance(4999ms);
    f.main->runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    f.timer->advance(1ms);
    f.main->runUntilIdle();
    EXPECT_TRUE(task.get().isTimedOut());

    // The late value goes to the disposal once; the operation saw its cancellation.
    gate.first.resolve(0);
    f.main->runUntilIdle();
    EXPECT_TRUE(f.probe->cancelled);
    // The operation was not torn down by the timeout: it ran on to its end and yielded 7, which no
    // one awaited any more.
    EXPECT_EQ(*f.late, std::vector<int>{7});
}

TEST(AwaitWithTimeoutTask, ALimitOfZeroStillStartsTheOperation) {
    Fixture f;
    auto gate = makePending<int>();
    const auto task = launch(f.main, bounded(f.timer, 0s, true, nullptr, nullptr, gated(f.probe, std::move(gate.second), 1)));
    // The clock is never advanced: a zero limit is due at once, yet the operation has run as far
    // as its gate.
    f.main->runUntilIdle();
    EXPECT_TRUE(task.get().isTimedOut());
    EXPECT_TRUE(f.probe->started);
    gate.first.resolve(0);
    f.main->runUntilIdle();
}

TEST(AwaitWithTimeoutTask, TheCallersCancellationEndsTheWaitOnlyWhenCancellable) {
    for (const bool cancellable : {true, false}) {
        Fixture f;
        auto gate = makePending<int>();
        const auto task =
            launch(f.main, bounded(f.timer, 5s, cancellable, nullptr, nullptr, gated(f.probe, std::move(gate.second), 3)));
        f.main->runUntilIdle();
        task.cancel();
        f.main->runUntilIdle();
        if (cancellable) {
            EXPECT_TRUE(task.get().isCancelled());
            gate.first.resolve(0);
            f.main->runUntilIdle();
            // The ended wait passes the cancellation on to the operation, which notes it once past
            // the gate.
            EXPECT_TRUE(f.probe->cancelled);
        } else {
            // The wait goes on despite the cancelled caller, and the operation's value still
            // arrives as a finished outcome.
            EXPECT_FALSE(task.isFinished());
            gate.first.resolve(0);
            f.main->runUntilIdle();
            EXPECT_TRUE(task.get().isFinished());
            EXPECT_FALSE(f.probe->cancelled);  // the operation does not see the caller's cancellation
        }
    }
}

TEST(AwaitWithTimeoutTask, ASharedDeadlineEndsTheWaitAtItsInstant) {
    Fixture f;
    const auto deadline = std::make_shared<SharedDeadline>();
    auto gate = makePending<int>();
    // The limit of 1 h lies far beyond the 5 s deadline, so only the deadline can cause the
    // timeout.
    const auto task = launch(f.main, bounded(f.timer, 1h, true, deadline, nullptr, gated(f.probe, std::move(gate.second), 3)));
    f.main->runUntilIdle();
    // The instant is measured on the task's timer, which no thread waits for.
    deadline->set(f.timer->now() + 5s);
    f.timer->advance(4s);
    f.main->runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    f.timer->advance(1s);
    pumpUntil(*f.main, [&] { return task.isFinished(); });
    EXPECT_TRUE(task.get().isTimedOut());
    EXPECT_EQ(f.timer->pendingCount(), 0u);  // neither the limit nor the deadline is left waiting
    gate.first.resolve(0);
    f.main->runUntilIdle();
    EXPECT_TRUE(f.probe->cancelled);
}

Task<void> waitsFor(Pending<int> gate) { co_await std::move(gate); }

Task<bool> waitingAtMost(std::shared_ptr<TaskTimer> timer, BootClock::duration limit, LaunchedTask<void> task) {
    const bool ended = co_await waitAtMost(std::move(timer), limit, std::move(task));
    co_return ended;
}

TEST(WaitAtMostTask, TellsWhetherATaskEndedInTimeAndLeavesItRunning) {
    Fixture f;
    auto gate = makePending<int>();
    const auto running = launch(f.main, waitsFor(std::move(gate.second)));
    auto done = makePending<int>();
    done.first.resolve(0);
    const auto ended = launch(f.main, waitsFor(std::move(done.second)));
    f.main->runUntilIdle();

    // `ended` was over before its wait began, so it counts as in time even though the result is
    // read after the full second has passed. `running` is still held by its gate and uses up the
    // limit.
    const auto inTime = launch(f.main, waitingAtMost(f.timer, 1s, ended));
    const auto late = launch(f.main, waitingAtMost(f.timer, 1s, running));
    f.main->runUntilIdle();
    f.timer->advance(1s);
    f.main->runUntilIdle();

    EXPECT_TRUE(inTime.get());
    EXPECT_FALSE(late.get());
    // Unlike awaitWithTimeout, running out of time here does not cancel the awaited task.
    EXPECT_FALSE(running.isCancelled());
    EXPECT_FALSE(running.isFinished());
    gate.first.resolve(0);
    f.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
}

Task<int> offloadedValue(int value) {
    Task<int> work = offload([value](std::stop_token) { return value; });
    const int result = co_await std::move(work);
    co_return result;
}

// Bounded waits on the live timer: finished, timed out, and ended by a
// shared deadline, `count` times over.
Task<int> manyBoundedWaits(std::shared_ptr<TaskTimer> timer, int count) {
    int finished = 0;
    for (int i = 0; i < count; ++i) {
        auto deadline = std::make_shared<SharedDeadline>();
        // The deadline is already due when the third wait below begins, so that wait ends without
        // using its 1 h limit.
        deadline->set(timer->now());
        auto never = makePending<int>();
        // The 1 h limit leaves the offloaded value time to arrive. With the zero limit either side
        // may come first, so that outcome is left open.
        for (auto& limit : {BootClock::duration(1h), BootClock::duration(0)}) {
            auto outcome = co_await awaitWithTimeout<int>(timer, limit, {}, offloadedValue(i));
            if (outcome.isFinished()) ++finished;
        }
        // `never.first` lives until the end of the round, so the gate cannot end this wait.
        // Dropping it then lets the abandoned operation see a cancellation and end, so none pile
        // up.
        auto ended = co_await awaitWithTimeout<int>(timer, 1h, {.deadline = deadline}, gated(std::make_shared<Probe>(), std::move(never.second), 0));
        if (ended.isFinished()) ++finished;
    }
    co_return finished;
}

TEST(AwaitWithTimeoutTask, ManyWaitsOnTheLiveTimerKeepTheThreadCountConstant) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Lets the pool start its threads before they are counted, so the later comparison shows only
    // what the 300 rounds add.
    const auto warmUp = launch(main, manyBoundedWaits(workers.timer(), 5));
    ASSERT_TRUE(pumpUntil(*main, [&] { return warmUp.isFinished(); }));
    const std::size_t threads = testsupport::settledThreadCount();
    const auto many = launch(main, manyBoundedWaits(workers.timer(), 300));
    ASSERT_TRUE(pumpUntil(*main, [&] { return many.isFinished(); }));
    // Of the 900 waits, the 300 with a 1 h limit and no deadline must finish; zero-limit waits
    // that happen to finish can raise the count, hence a lower bound.
    EXPECT_GE(many.get(), 300);  // at least every wait without a limit finished
    // Abandoned operations may still be ending on a thread or two; nothing
    // grows with the number of waits.
    EXPECT_LE(workers.threadCount(), 3u);
    EXPECT_LE(testsupport::threadsInProcess(), threads + 2);
}

}  // namespace TaskTimeoutsTests
}  // namespace auren
