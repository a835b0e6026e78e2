#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <unistd.h>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "ExecutorPump.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "ThreadCount.hpp"

namespace auren {
namespace TaskAwaitingTests {

using namespace std::chrono_literals;
using testsupport::pumpUntil;

Task<int> offloaded(int value) {
    Task<int> work = offload([value](std::stop_token) { return value + 1; });
    const int result = co_await std::move(work);
    co_return result;
}

Task<void> offloadedFailure() {
    Task<void> work = offload([](std::stop_token) { throw std::runtime_error("disk error"); });
    co_await std::move(work);
}

Task<bool> offloadedUntilCancelled() {
    // The work ends when the awaiting task is cancelled.
    Task<bool> work = offload([](std::stop_token token) { return !sleepFor(1h, token); });
    const bool cutShort = co_await std::move(work);
    co_return cutShort;
}

TEST(Offload, RunsWorkOnAnotherThreadWithTheTasksCancellation) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto value = launch(main, offloaded(41));
    const auto failure = launch(main, offloadedFailure());
    const auto cancelled = launch(main, offloadedUntilCancelled());
    main->runUntilIdle();
    cancelled.cancel();
    pumpUntil(*main, [&] { return value.isFinished() && failure.isFinished() && cancelled.isFinished(); });

    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
    EXPECT_TRUE(cancelled.get());
}

// Offloads `count` times, one after the other, noting the kernel thread ID
// each work ran on.
Task<int> manyOffloads(int count, std::shared_ptr<std::set<pid_t>> threadIDs) {
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        Task<int> work = offload([i, threadIDs](std::stop_token) {
            threadIDs->insert(::gettid());  // one at a time: no lock needed
            return i;
        });
        sum += co_await std::move(work);
    }
    co_return sum;
}

TEST(Offload, ManyCallsKeepTheThreadCountConstant) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    auto threadIDs = std::make_shared<std::set<pid_t>>();
    const auto warmUp = launch(main, manyOffloads(10, threadIDs));
    ASSERT_TRUE(pumpUntil(*main, [&] { return warmUp.isFinished(); }));
    const std::size_t threads = testsupport::settledThreadCount();
    const auto many = launch(main, manyOffloads(500, threadIDs));
    ASSERT_TRUE(pumpUntil(*main, [&] { return many.isFinished(); }));
    EXPECT_EQ(many.get(), 499 * 500 / 2);
    // One at a time: a few threads serve them all (one more joins when a
    // work's thread was not idle yet as the next one came; see WorkerPool's
    // growth), never one a call.
    EXPECT_LE(workers.threadCount(), 8u);
    EXPECT_LE(threadIDs->size(), 8u);
    EXPECT_LE(testsupport::threadsInProcess(), threads + 8);
}

Task<bool> onQueue(std::shared_ptr<SerialQueue> queue) {
    // Named first: GCC 12 destroys a capturing lambda inside a co_await
    // expression twice.
    Task<bool> check = runOn(queue, [queue] { return queue->isCurrent(); });
    const bool ranThere = co_await std::move(check);
    co_return ranThere;
}

TEST(RunOn, RunsWorkAsAJobOfAnotherExecutor) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto queue = std::make_shared<SerialQueue>("ca.tavaro.auren.test");
    const auto task = launch(main, onQueue(queue));
    pumpUntil(*main, [&] { return task.isFinished(); });
    EXPECT_TRUE(task.get());
}

Task<bool> sleeping(std::shared_ptr<TaskTimer> timer, BootClock::duration duration) {
    const bool reached = co_await sleepFor(timer, duration);
    co_return reached;
}

TEST(SleepFor, EndsWhenTheTimeComesOrTheTaskIsCancelled) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto timer = std::make_shared<ManualTimer>();

    const auto reached = launch(main, sleeping(timer, 2s));
    const auto cancelled = launch(main, sleeping(timer, 2s));
    const auto zero = launch(main, sleeping(timer, 0s));
    main->runUntilIdle();
    EXPECT_TRUE(zero.get());
    EXPECT_EQ(timer->pendingCount(), 2u);

    timer->advance(1999ms);
    cancelled.cancel();
    main->runUntilIdle();
    EXPECT_FALSE(reached.isFinished());
    EXPECT_FALSE(cancelled.get());
    EXPECT_EQ(timer->pendingCount(), 1u);  // the cancelled sleep left the timer

    timer->advance(1ms);
    main->runUntilIdle();
    EXPECT_TRUE(reached.get());

    // Cancelled before it starts: no sleep at all.
    const auto early = launch(main, sleeping(timer, 1h));
    early.cancel();
    main->runUntilIdle();
    EXPECT_FALSE(early.get());
    EXPECT_EQ(timer->pendingCount(), 0u);
}

}  // namespace TaskAwaitingTests
}  // namespace auren
