/*
 * Checks how coroutine tasks start, suspend, resume, fail and are destroyed under an executor.
 * Most tests launch onto a ManualExecutor, which runs jobs only inside runUntilIdle, so the state
 * between two steps can be inspected. makePending gives a resolver first and an awaitable second:
 * a test keeps the resolver and moves the awaitable into a task, which then stops there until the
 * test resolves it. Destruction is observed through flags held in the coroutine frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "Signals.hpp"

namespace auren {
namespace TaskTests {

using Log = std::shared_ptr<std::vector<std::string>>;

Task<int> twice(int value) { co_return value * 2; }

Task<int> failing() {
    throw std::runtime_error("broken");
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being kept in the task for whoever awaits it.
    co_return 0;
}

Task<int> sumOfChildren(Log log) {
    log->push_back("start");
    const int a = co_await twice(3);
    const int b = co_await twice(4);
    log->push_back("children done");
    co_return a + b;
}

Task<std::string> catching() {
    try {
        co_await failing();
    } catch (const std::runtime_error& error) {
        co_return std::string("caught ") + error.what();
    }
    co_return "nothing";
}

TEST(Task, RunsOnlyAsJobsOfItsExecutorAndYieldsItsResult) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto log = std::make_shared<std::vector<std::string>>();

    const auto task = launch(main, sumOfChildren(log));
    EXPECT_TRUE(log->empty());
    EXPECT_FALSE(task.isFinished());
    // The one job is the task's first step; launch has run none of the body.
    EXPECT_EQ(main->pendingCount(), 1u);

    main->runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    // The children yield 3 * 2 = 6 and 4 * 2 = 8.
    EXPECT_EQ(task.get(), 14);
    EXPECT_EQ(*log, (std::vector<std::string>{"start", "children done"}));
}

TEST(Task, ErrorsTravelToWhoeverAwaits) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto caught = launch(main, catching());
    const auto thrown = launch(main, failing());
    main->runUntilIdle();
    EXPECT_EQ(caught.get(), "caught broken");
    EXPECT_THROW(thrown.get(), std::runtime_error);
}

Task<int> awaitValue(Pending<int> pending, Log log, std::string name) {
    const int value = co_await std::move(pending);
    log->push_back(name + " " + std::to_string(value));
    co_return value;
}

TEST(Task, TasksInterleaveAndEachResumesAsAJob) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto log = std::make_shared<std::vector<std::string>>();
    auto first = makePending<int>();
    auto second = makePending<int>();
    const auto a = launch(main, awaitValue(std::move(first.second), log, "a"));
    const auto b = launch(main, awaitValue(std::move(second.second), log, "b"));
    main->runUntilIdle();
    EXPECT_TRUE(log->empty());

    // `second` is resolved before `first`, and the join makes sure its continuation is queued
    // first. That is why the log below reads "b 2" before "a 1", although a was launched first.
    std::thread([resolver = second.first] { resolver.resolve(2); }).join();
    first.first.resolve(1);
    // Resolving ran nothing of the tasks: their continuations are queued.
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(main->pendingCount(), 2u);

    main->runUntilIdle();
    EXPECT_EQ(*log, (std::vector<std::string>{"b 2", "a 1"}));
    EXPECT_EQ(a.get() + b.get(), 3);
}

Task<int> joinBoth(LaunchedTask<int> first, LaunchedTask<int> second) {
    const int a = co_await first;
    const int b = co_await second;
    co_return a + b;
}

Task<std::string> joinFailing(LaunchedTask<int> task) {
    try {
        co_await task;
    } catch (const std::runtime_error&) {
        co_return "rethrown";
    }
    co_return "no error";
}

TEST(Task, AwaitingALaunchedTaskYieldsItsResult) {
    const auto main = std::make_shared<ManualExecutor>();
    auto made = makePending<int>();
    const auto slow = launch(main, awaitValue(std::move(made.second), std::make_shared<std::vector<std::string>>(), "slow"));
    const auto quick = launch(main, twice(5));
    main->runUntilIdle();
    ASSERT_TRUE(quick.isFinished());

    // Covers both states of an awaited handle: `quick` has already ended with 10, while `slow`
    // still waits for its gate. The sum is complete only once the gate delivers 7, giving 17.
    const auto joined = launch(main, joinBoth(quick, slow));
    const auto failed = launch(main, joinFailing(launch(main, failing())));
    main->runUntilIdle();
    EXPECT_FALSE(joined.isFinished());
    EXPECT_EQ(failed.get(), "rethrown");

    made.first.resolve(7);
    main->runUntilIdle();
    EXPECT_EQ(joined.get(), 17);
}

Task<bool> childSeesCancellation() { co_return (co_await currentToken()).stop_requested(); }

Task<std::vector<bool>> cancellationSeen(Pending<int> gate) {
    std::vector<bool> seen;
    // Each call creates a new child that reads the token as it stands at that moment: once before
    // the gate, when nothing is cancelled, and once after it, when the launched task has been
    // cancelled.
    seen.push_back(co_await childSeesCancellation());
    co_await std::move(gate);
    seen.push_back(co_await childSeesCancellation());
    co_return seen;
}

TEST(Task, CancellingALaunchedTaskStopsTheTokenOfEverythingItAwaits) {
    const auto main = std::make_shared<ManualExecutor>();
    auto made = makePending<int>();
    const auto task = launch(main, cancellationSeen(std::move(made.second)));
    main->runUntilIdle();

    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    // The cancellation stops the token but does not make the await on the gate throw: the gate
    // still delivers, and the task runs on to return both readings.
    made.first.resolve(0);
    main->runUntilIdle();
    EXPECT_EQ(task.get(), (std::vector<bool>{false, true}));
}

// Its frame holds `flag`, which raises its signal when the frame goes.
Task<int> holdingFlag(std::shared_ptr<testsupport::RaiseOnDestroy> flag, Pending<int> gate) {
    const int value = co_await std::move(gate);
    co_return value + (flag ? 0 : 1);
}

TEST(Task, AnAbandonedTaskIsDestroyedWithoutRunningOn) {
    // Its executor goes with its first step still queued.
    {
        const auto destroyed = testsupport::makeSignal();
        auto made = makePending<int>();
        {
            const auto main = std::make_shared<ManualExecutor>();
            // The handle is discarded and the executor never runs, so the body never starts and
            // the flag lives only among the frame's parameters. `made.first` outlives the
            // executor, so it is not a dropped resolver that ends the task here.
            launch(main, holdingFlag(testsupport::raiseOnDestroy(destroyed), std::move(made.second)));
        }
        EXPECT_TRUE(destroyed->isRaised());
    }
    // It waits for a result whose every resolver is dropped: it sees a
    // cancellation and ends.
    {
        const auto destroyed = testsupport::makeSignal();
        const auto main = std::make_shared<ManualExecutor>();
        auto made = makePending<int>();
        const auto task = launch(main, holdingFlag(testsupport::raiseOnDestroy(destroyed), std::move(made.second)));
        main->runUntilIdle();
        EXPECT_FALSE(destroyed->isRaised());
        // Assigning the resolver of a new pair drops the only resolver of the awaited one.
        made.first = makePending<int>().first;
        main->runUntilIdle();
        EXPECT_TRUE(destroyed->isRaised());
        // The test still holds `task`, so the flag above was released by the task's end, not by
        // the loss of its last handle.
        EXPECT_THROW(task.get(), CancellationError);
    }
    // Its executor goes while it waits: the result that comes later finds
    // nowhere to run it.
    {
        const auto destroyed = testsupport::makeSignal();
        auto made = makePending<int>();
        {
            const auto main = std::make_shared<ManualExecutor>();
            launch(main, holdingFlag(testsupport::raiseOnDestroy(destroyed), std::move(made.second)));
            main->runUntilIdle();
        }
        // The suspended frame outlives its executor, because the unresolved gate can still wake
        // it. Only the attempt to resume it, on the next line, lets it go.
        EXPECT_FALSE(destroyed->isRaised());
        made.first.resolve(3);
        EXPECT_TRUE(destroyed->isRaised());
    }
}

// Its frame holds `flag` and the only handle to `inner`, whose end it awaits.
Task<int> joiningWithFlag(std::shared_ptr<testsupport::RaiseOnDestroy> flag, LaunchedTask<int> inner) {
    const int value = co_await inner;
    co_return value + (flag ? 0 : 1);
}

// A task waiting for the end of another holds it, and the other holds its
// waiter: when the executor goes, neither can run on, and both frames go.
TEST(Task, ATaskAndTheTaskItAwaitsAreBothDestroyedWhenTheirExecutorGoes) {
    // With true, the gate is resolved while the executor lives, so the inner task's continuation
    // is dropped along with the queue. With false, the inner task is still suspended when the
    // executor goes, and only the late resolve releases the two frames.
    for (const bool resolvedBeforeTheExecutorGoes : {true, false}) {
        SCOPED_TRACE(resolvedBeforeTheExecutorGoes);
        const auto outerGone = testsupport::makeSignal();
        const auto innerGone = testsupport::makeSignal();
        auto made = makePending<int>();
        {
            const auto main = std::make_shared<ManualExecutor>();
            const auto inner = launch(main, holdingFlag(testsupport::raiseOnDestroy(innerGone), std::move(made.second)));
            // The local `inner` goes at the end of this scope, so afterwards the outer frame has
            // the last handle to the inner task.
            launch(main, joiningWithFlag(testsupport::raiseOnDestroy(outerGone), inner));
            main->runUntilIdle();
            // The inner task's next step queued, never to run.
            if (resolvedBeforeTheExecutorGoes) made.first.resolve(3);
        }
        if (!resolvedBeforeTheExecutorGoes) {
            EXPECT_FALSE(outerGone->isRaised());
            made.first.resolve(3);
        }
        EXPECT_TRUE(outerGone->isRaised());
        EXPECT_TRUE(innerGone->isRaised());
    }
}

Task<bool> onQueueAfterWorker(std::shared_ptr<SerialQueue> queue, Pending<int> fromWorker) {
    const bool before = queue->isCurrent();
    co_await std::move(fromWorker);
    co_return before && queue->isCurrent();
}

TEST(Task, ResumesOnItsExecutorsThreadWhoeverDeliversTheResult) {
    const auto queue = std::make_shared<SerialQueue>("ca.tavaro.auren.test");
    // The detached thread may resolve before or after the task reaches its await, so the round is
    // repeated to meet both orders; each must resume on the queue.
    for (int i = 0; i < 50; ++i) {
        auto made = makePending<int>();
        const auto task = launch(queue, onQueueAfterWorker(queue, std::move(made.second)));
        std::thread([resolver = made.first] { resolver.resolve(1); }).detach();
        // Leaves the thread with the last resolver. It resolves before letting go of it, so the
        // task gets a value and not a cancellation.
        made.first = makePending<int>().first;
        EXPECT_TRUE(task.get());
    }
}

}  // namespace TaskTests
}  // namespace auren
