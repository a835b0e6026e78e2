/*
 * Checks that a loader hands over the outcome of its latest request only, and nothing after it is
 * cancelled or released. Works run on a worker pool, while completions arrive on an executor that
 * the tests pump by hand. A gate holds a work in the middle of its run, so that a newer start, a
 * cancel or the loader's release surely happens while it is running. Each test copies the task
 * handle first where it must later wait for a work the loader has let go of.
 */
#include "AurenMeeting/Workspace/Review/Session/LatestLoad.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/TestGate.hpp"

namespace auren {
namespace LatestLoadTests {

using Loader = LatestLoad<std::string>;
using testsupport::pumpUntil;
using testsupport::TestGate;

// What the completions of one loader were called with, in order.
struct Delivered {
    std::vector<std::string> values;
    std::vector<std::string> errors;
    std::size_t count() const { return values.size() + errors.size(); }
};

// The outcome is a variant read by index: 0 holds the value, 1 the exception. The shared record is
// held by the completion, so a late call would still have somewhere to write.
Loader::Completion recordInto(std::shared_ptr<Delivered> delivered) {
    return [delivered](Loader::Outcome outcome) {
        if (auto* value = std::get_if<0>(&outcome)) {
            delivered->values.push_back(*value);
            return;
        }
        try {
            std::rethrow_exception(std::get<1>(outcome));
        } catch (const std::exception& error) {
            delivered->errors.push_back(error.what());
        }
    };
}

// A work that waits at `gate`, notes whether its token was stopped by then,
// and returns `value`.
Loader::Work gatedWork(std::shared_ptr<TestGate> gate, std::shared_ptr<std::atomic<bool>> stopped, std::string value) {
    // The token is read after the gate opens, so it shows a stop requested while the work was
    // waiting. The work returns its value even when stopped, which leaves the dropping to the
    // loader.
    return [gate, stopped, value](std::stop_token token) {
        gate->wait();
        stopped->store(token.stop_requested());
        return value;
    };
}

// The second request overtakes the first, which is still blocked at its gate, and its value is
// delivered before the first work ends.
TEST(LatestLoad, DeliversOnlyTheLatestRequest) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto loader = Loader::make(main);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_FALSE(loader->task());
    EXPECT_EQ(loader->generation(), 0u);

    const auto delivered = std::make_shared<Delivered>();
    const auto firstGate = std::make_shared<TestGate>();
    const auto firstStopped = std::make_shared<std::atomic<bool>>(false);
    loader->start(gatedWork(firstGate, firstStopped, "first"), recordInto(delivered));
    // A copy of the handle, since the next start replaces the loader's task.
    const auto firstTask = *loader->task();
    main->runUntilIdle();
    // Without this wait the second start could cancel the first work before it had begun, and the
    // case of a running work would go untested.
    firstGate->awaitWaiter();  // the first work is running

    loader->start([](std::stop_token) { return std::string("second"); }, recordInto(delivered));
    EXPECT_TRUE(loader->isLoading());
    EXPECT_TRUE(firstTask.isCancelled());
    ASSERT_TRUE(pumpUntil(*main, [&] { return delivered->count() == 1; }));
    EXPECT_EQ(delivered->values, std::vector<std::string>{"second"});
    EXPECT_FALSE(loader->isLoading());

    // The first work ends after the second delivered: dropped.
    firstGate->open();
    ASSERT_TRUE(pumpUntil(*main, [&] { return firstTask.isFinished(); }));
    // One more pump gives a wrongly queued delivery the chance to run before the count is checked.
    main->runUntilIdle();
    EXPECT_TRUE(firstStopped->load());
    EXPECT_EQ(delivered->count(), 1u);
    EXPECT_EQ(delivered->values, std::vector<std::string>{"second"});
}

// Cancelling makes the loader idle at once, although the work is still waiting at its gate. The
// cancel raises the generation as a start does, so the running request no longer matches it.
TEST(LatestLoad, ACancelledRequestNeverDelivers) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto loader = Loader::make(main);
    const auto delivered = std::make_shared<Delivered>();
    const auto gate = std::make_shared<TestGate>();
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    loader->start(gatedWork(gate, stopped, "value"), recordInto(delivered));
    const auto task = *loader->task();
    main->runUntilIdle();
    gate->awaitWaiter();

    loader->cancel();
    EXPECT_FALSE(loader->isLoading());
    EXPECT_FALSE(loader->task());
    EXPECT_EQ(loader->generation(), 2u);  // one start, one cancel

    // The work ignores its token and returns its value: still dropped.
    gate->open();
    ASSERT_TRUE(pumpUntil(*main, [&] { return task.isFinished(); }));
    main->runUntilIdle();
    EXPECT_TRUE(stopped->load());
    EXPECT_EQ(delivered->count(), 0u);
    EXPECT_FALSE(loader->isLoading());
}

// The loader clears its state before it calls the completion, so a completion that looks at the
// loader already finds it idle.
TEST(LatestLoad, AThrowingWorkDeliversItsErrorAfterTheLoaderIsIdle) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto loader = Loader::make(main);
    bool idleBeforeCompletion = false;
    std::string error;
    loader->start([](std::stop_token) -> std::string { throw std::runtime_error("The audio cannot be read."); },
                  [&](Loader::Outcome outcome) {
                      idleBeforeCompletion = !loader->isLoading() && !loader->task();
                      try {
                          std::rethrow_exception(std::get<1>(outcome));
                      } catch (const std::runtime_error& thrown) {
                          error = thrown.what();
                      }
                  });
    // The text doubles as the signal that the completion ran, so the thrown message must not be
    // empty. Waiting here also keeps the locals captured by reference alive until then.
    ASSERT_TRUE(pumpUntil(*main, [&] { return !error.empty(); }));
    EXPECT_EQ(error, "The audio cannot be read.");
    EXPECT_TRUE(idleBeforeCompletion);
}

// The test holds the only lasting reference to the loader, so resetting it destroys the loader
// while the work is still at its gate.
TEST(LatestLoad, ALoaderReleasedWhileLoadingDeliversNothing) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    auto loader = Loader::make(main);
    const auto delivered = std::make_shared<Delivered>();
    const auto gate = std::make_shared<TestGate>();
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    loader->start(gatedWork(gate, stopped, "value"), recordInto(delivered));
    const auto task = *loader->task();
    main->runUntilIdle();
    gate->awaitWaiter();

    const std::weak_ptr<Loader> weak = loader;
    loader.reset();
    EXPECT_TRUE(weak.expired());  // the request does not keep it
    gate->open();
    // The copied handle is the only way left to see the work end, as the loader is gone by now.
    ASSERT_TRUE(pumpUntil(*main, [&] { return task.isFinished(); }));
    main->runUntilIdle();
    EXPECT_EQ(delivered->count(), 0u);
}

}  // namespace LatestLoadTests
}  // namespace auren
