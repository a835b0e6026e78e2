/*
 * Checks how CancellableStart ties a cancel call to work started on a WorkerPool, whichever of the
 * two comes first. A cancel before the start keeps the work from running, one during the run
 * reaches it through its stop token, and one after the end changes nothing. The last test lets the
 * two race.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/CancellableStart.hpp"
#include "Signals.hpp"

namespace auren {
namespace CancellableStartTests {

using namespace std::chrono_literals;
using testsupport::makeSignal;

class CancellableStarts : public ::testing::Test {
protected:
    WorkerPool workers;
};

TEST_F(CancellableStarts, CancelledFirstNeverRunsTheWork) {
    CancellableStart<int> start;
    start.cancel();
    start.cancel();
    // Shared with the work, so the flag lives as long as either side needs it.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto task = start.start(workers, [ran](std::stop_token) {
        ran->store(true);
        return 1;
    });
    // Waits for the task to end, so the flag read below is final.
    EXPECT_THROW(task.get(), CancellationError);
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(ran->load());  // the task has ended without running it
}

TEST_F(CancellableStarts, CancelAfterStartReachesTheRunningWork) {
    CancellableStart<int> start;
    auto started = makeSignal();
    // The work sleeps an hour unless its token is stopped, so the test ends promptly only if the
    // cancel gets through.
    auto task = start.start(workers, [started](std::stop_token token) -> int {
        started->raise();
        if (!sleepFor(1h, token)) throw CancellationError();
        return 1;
    });
    // Without this wait the cancel could come before the work begins, which is the case the test
    // above covers.
    started->wait();
    start.cancel();
    EXPECT_THROW(task.get(), CancellationError);
}

TEST_F(CancellableStarts, WorkThatFinishedKeepsItsValueAndError) {
    CancellableStart<int> valued;
    auto task = valued.start(workers, [](std::stop_token) { return 5; });
    // The work must have ended before the cancel, or the token could be stopped while it still
    // runs.
    task.wait();
    valued.cancel();
    EXPECT_EQ(task.get(), 5);

    CancellableStart<int> failing;
    auto failed = failing.start(workers, [](std::stop_token) -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST_F(CancellableStarts, CancelWithoutStartAndSecondStart) {
    CancellableStart<int> neverStarted;
    neverStarted.cancel();  // nothing to cancel, nothing happens

    CancellableStart<int> once;
    // A CancellableStart takes one start only; the second throws even though the first task has
    // already finished.
    once.start(workers, [](std::stop_token) { return 1; }).wait();
    EXPECT_THROW(once.start(workers, [](std::stop_token) { return 2; }), std::logic_error);
}

TEST_F(CancellableStarts, CancellationRacingTheStartIsNeverLost) {
    // Repeated because the order of the two threads varies: the cancel may land before, during or
    // after the start, and each order must end without the full sleep.
    for (int i = 0; i < 200; ++i) {
        CancellableStart<bool> start;
        std::jthread canceller([&] { start.cancel(); });
        // The work reports whether it slept a whole minute, which only a lost
        // cancellation allows.
        auto task = start.start(workers, [](std::stop_token token) { return sleepFor(std::chrono::minutes(1), token); });
        // Once joined, the cancel has been made, so the task can no longer be waiting for one
        // still to come.
        canceller.join();
        // Both outcomes are right: false from work that was woken, or the error from work that was
        // cancelled.
        try {
            EXPECT_FALSE(task.get()) << i;
        } catch (const CancellationError&) {
            // cancelled before the start: the work never ran
        }
    }
}

}  // namespace CancellableStartTests
}  // namespace auren
