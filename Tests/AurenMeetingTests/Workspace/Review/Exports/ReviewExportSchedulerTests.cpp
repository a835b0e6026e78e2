/*
 * Drives a review export scheduler by hand to check when its `fire` callback runs. `schedule()`
 * marks a rewrite as owed and starts a wait, each further call replaces that wait, and the
 * callback runs once the delay has passed without another call. Time moves only when a test
 * advances the clock, and work runs only when the executor is pumped, so a test schedules, pumps,
 * advances and pumps again. The shared firing record shows when callbacks began and ended, while
 * the scheduler's own `pending` and `timer` show what is owed and what is waiting.
 */
#include "AurenMeeting/Workspace/Review/Exports/ReviewExportScheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {
namespace ReviewExportSchedulerTests {

using namespace std::chrono_literals;

// A scheduler of delay 2 s on a manual executor and clock, whose firings
// note the time they began and, when `hold` is set, wait until the test
// releases them.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> clock = std::make_shared<ManualTimer>();
    std::shared_ptr<ReviewExportScheduler> scheduler =
        ReviewExportScheduler::make({.main = main, .timer = clock, .delay = 2s});

    struct Firings {
        std::vector<BootClock::duration> started;
        std::size_t ended = 0;
        bool hold = false;
        std::optional<Resolver<void>> release;
    };
    // Shared rather than held by value, because the scheduler's callback and a suspended firing
    // both keep a reference to the same record.
    std::shared_ptr<Firings> firings = std::make_shared<Firings>();

    // A coroutine that takes its arguments by value: they are kept in its frame, so a firing
    // suspended on `hold` still has its record after the callback that began it has returned.
    static Task<void> fire(std::shared_ptr<Firings> firings, BootClock::duration at) {
        firings->started.push_back(at);
        if (firings->hold) {
            auto [resolver, pending] = makePending<void>();
            // The release is stored before the wait below, so it is there for the test as soon as
            // the firing is suspended.
            firings->release.emplace(std::move(resolver));
            co_await std::move(pending);
        }
        ++firings->ended;
    }

    Fixture() {
        // Copies of the two pointers are captured instead of the fixture, and the clock is read
        // when the callback runs, so `started` holds the firing time and not the time of
        // scheduling.
        scheduler->fire = [firings = firings, clock = clock] {
            return fire(firings, clock->now().time_since_epoch());
        };
    }

    // Moves the clock on and runs what became due.
    void advance(BootClock::duration step) {
        // The clock must move before the executor is pumped: the work that became due is run by
        // the pump.
        clock->advance(step);
        main->runUntilIdle();
    }
};

TEST(ReviewExportScheduler, ABurstOfSavesFiresOnceTheDelayAfterTheLast) {
    Fixture fixture;
    auto& scheduler = *fixture.scheduler;
    EXPECT_FALSE(scheduler.pending);
    EXPECT_FALSE(scheduler.timer);
    // Saves fall at 0 s, 0.5 s and 1 s, so the one firing is due at 1 s + 2 s = 3 s. Pumping after
    // each `schedule()` lets its wait reach the clock before time moves on.
    for (int save = 0; save < 3; ++save) {
        if (save > 0) fixture.advance(500ms);
        scheduler.schedule();
        fixture.main->runUntilIdle();
    }
    EXPECT_TRUE(scheduler.pending);
    EXPECT_EQ(fixture.clock->pendingCount(), 1u);  // the earlier waits were dropped

    fixture.advance(2s - 1ms);
    EXPECT_TRUE(fixture.firings->started.empty());
    fixture.advance(1ms);
    EXPECT_EQ(fixture.firings->started, std::vector<BootClock::duration>{3s});
    EXPECT_FALSE(scheduler.timer);
    // The review clears `pending` when its rewrite succeeds, not the firing.
    EXPECT_TRUE(scheduler.pending);

    fixture.advance(10s);
    EXPECT_EQ(fixture.firings->started.size(), 1u);
}

TEST(ReviewExportScheduler, AScheduleThatCannotRunStaysOwedWithoutAWait) {
    Fixture fixture;
    auto& scheduler = *fixture.scheduler;
    bool paused = true;
    scheduler.canRun = [&] { return !paused; };
    scheduler.schedule();
    fixture.main->runUntilIdle();
    EXPECT_TRUE(scheduler.pending);
    EXPECT_FALSE(scheduler.timer);
    EXPECT_EQ(fixture.clock->pendingCount(), 0u);
    fixture.advance(1h);
    EXPECT_TRUE(fixture.firings->started.empty());

    paused = false;
    // Lifting the pause starts nothing by itself here; another `schedule()` asks `canRun` again
    // and begins the wait.
    scheduler.schedule();
    fixture.main->runUntilIdle();
    fixture.advance(2s);
    EXPECT_EQ(fixture.firings->started.size(), 1u);
}

TEST(ReviewExportScheduler, WrittenStopsTheWaitAndClearsTheProblem) {
    Fixture fixture;
    auto& scheduler = *fixture.scheduler;
    scheduler.problem = "The exports could not be written.";
    scheduler.schedule();
    fixture.main->runUntilIdle();
    fixture.advance(1s);
    // A copy of the handle is taken now, because `written()` empties `timer` and the cancelled
    // wait could not be examined afterwards.
    const auto waiting = *scheduler.timer;

    scheduler.written();
    EXPECT_FALSE(scheduler.pending);
    EXPECT_EQ(scheduler.problem, std::nullopt);
    EXPECT_FALSE(scheduler.timer);
    EXPECT_TRUE(waiting.isCancelled());
    fixture.advance(5s);
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(fixture.firings->started.empty());
}

TEST(ReviewExportScheduler, ACancelledWaitDoesNotFireEvenWhenItsTimeHasCome) {
    Fixture fixture;
    auto& scheduler = *fixture.scheduler;
    scheduler.schedule();
    fixture.main->runUntilIdle();
    // The delay ends and, before the wait's next step runs, the review
    // pauses and cancels it.
    fixture.clock->advance(2s);
    scheduler.timer->cancel();
    scheduler.timer.reset();
    fixture.main->runUntilIdle();
    EXPECT_TRUE(fixture.firings->started.empty());
    EXPECT_TRUE(scheduler.pending);
}

TEST(ReviewExportScheduler, AScheduleDuringAFiringStartsANewWait) {
    Fixture fixture;
    auto& scheduler = *fixture.scheduler;
    fixture.firings->hold = true;
    scheduler.schedule();
    fixture.main->runUntilIdle();
    fixture.advance(2s);
    // Stops the test if no firing began, as `release` is dereferenced below and is filled only by
    // a held firing.
    ASSERT_EQ(fixture.firings->started.size(), 1u);
    EXPECT_FALSE(scheduler.timer);

    scheduler.schedule();  // a save while the rewrite runs
    fixture.main->runUntilIdle();
    EXPECT_TRUE(scheduler.timer);
    fixture.firings->release->resolve();
    fixture.firings->release.reset();
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.firings->ended, 1u);  // the running firing was not cancelled

    fixture.firings->hold = false;
    fixture.advance(2s);
    // The second save came at 2 s, while the first firing was held, so its own delay ends at 2 s +
    // 2 s = 4 s.
    EXPECT_EQ(fixture.firings->started, (std::vector<BootClock::duration>{2s, 4s}));
    EXPECT_EQ(fixture.firings->ended, 2u);
}

TEST(ReviewExportScheduler, ASchedulerReleasedWhileWaitingNeverFires) {
    Fixture fixture;
    fixture.scheduler->schedule();
    fixture.main->runUntilIdle();
    const auto waiting = *fixture.scheduler->timer;
    const std::weak_ptr<ReviewExportScheduler> weak = fixture.scheduler;
    // The fixture holds the last lasting reference, so the scheduler goes here although its wait
    // is still on the clock.
    fixture.scheduler.reset();
    EXPECT_TRUE(weak.expired());  // its wait does not keep it
    fixture.advance(2s);
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(fixture.firings->started.empty());
}

}  // namespace ReviewExportSchedulerTests
}  // namespace auren
