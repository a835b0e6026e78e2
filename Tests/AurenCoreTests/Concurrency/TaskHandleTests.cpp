#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "Signals.hpp"

namespace auren {
namespace TaskHandleTests {

using namespace std::chrono_literals;

class TaskHandles : public ::testing::Test {
protected:
    WorkerPool workers;
};

TEST_F(TaskHandles, GivesTheWorksValueOrError) {
    auto value = startTask(workers, [](std::stop_token) { return std::string("done"); });
    EXPECT_EQ(value.get(), "done");
    EXPECT_TRUE(value.isFinished());
    EXPECT_EQ(value.get(), "done");  // every copy and every call sees it

    auto failing = startTask(workers, [](std::stop_token) -> int { throw std::runtime_error("bad"); });
    EXPECT_THROW(failing.get(), std::runtime_error);

    auto nothing = startTask(workers, [](std::stop_token) {});
    nothing.get();
    EXPECT_TRUE(nothing.isFinished());
}

TEST_F(TaskHandles, CancelReachesTheWorksToken) {
    auto task = startTask(workers, [](std::stop_token token) { return sleepFor(1h, token); });
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(task.get());  // the sleep was cut short
}

TEST_F(TaskHandles, WaitEndsWithTheWaitersToken) {
    auto task = startTask(workers, [](std::stop_token token) { sleepFor(1h, token); });
    std::stop_source waiter;
    waiter.request_stop();
    EXPECT_FALSE(task.wait(waiter.get_token()));
    task.cancel();
    EXPECT_TRUE(task.wait(std::stop_token{}));
}

TEST(TaskHandle, WorkDroppedByTheShutdownEndsWithCancellation) {
    // The pool's one thread is busy, so the task waits in the queue until
    // the shutdown drops it.
    WorkerPool pool(1);
    auto busy = testsupport::makeSignal();
    ASSERT_TRUE(pool.submit([busy](std::stop_token token) {
        busy->raise();
        while (sleepFor(1h, token)) {
        }
    }));
    busy->wait();
    auto ran = testsupport::makeSignal();
    auto task = startTask(pool, [ran](std::stop_token) {
        ran->raise();
        return 7;
    });
    pool.shutdown();

    // Bounded only so that a handle that never ends fails instead of hanging.
    std::stop_source givenUp;
    std::jthread bound([&givenUp](std::stop_token finished) {
        if (sleepFor(60s, finished)) givenUp.request_stop();
    });
    ASSERT_TRUE(task.wait(givenUp.get_token())) << "the dropped task's handle never ended";
    EXPECT_FALSE(ran->isRaised());
    EXPECT_TRUE(task.isFinished());
    EXPECT_THROW(task.get(), CancellationError);
}

}  // namespace TaskHandleTests
}  // namespace auren
