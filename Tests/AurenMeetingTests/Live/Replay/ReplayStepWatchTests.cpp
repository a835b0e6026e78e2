/*
 * Drives a step watch on a manual clock to check when it reports an overrun. Each table row is a
 * script of actions run in order against an armed watch, with the overrun count compared after
 * each one, so an early, late or repeated report fails at the action that caused it. Time moves
 * when a script advances the timer, so the limit can be tested to the millisecond without
 * sleeping. The second test covers the scoped marker that begins a step and ends it when its block
 * is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Replay/ReplayStepWatch.hpp"

namespace auren {
namespace ReplayStepWatchTests {

using namespace std::chrono_literals;

// What a test does to the watch, in order: mark a step's start or end, or
// move the manual clock on; after each action, whether the overrun has been
// reported by then.
struct WatchAction {
    enum Kind { begin, end, advance, disarm } kind;
    // Read for advance alone; the other kinds leave it at zero.
    std::chrono::milliseconds by{0};
    bool overrunAfter = false;
};

WatchAction beginStep(bool overrunAfter = false) { return {WatchAction::begin, 0ms, overrunAfter}; }
WatchAction endStep() { return {WatchAction::end}; }
WatchAction wait(std::chrono::milliseconds by, bool overrunAfter = false) {
    return {WatchAction::advance, by, overrunAfter};
}
WatchAction disarmWatch() { return {WatchAction::disarm}; }

TEST(ReplayStepWatch, ReportsAStepThatRunsForTheWholeLimitFromItsOwnStart) {
    struct Case {
        const char* name;
        std::chrono::milliseconds limit;
        std::vector<WatchAction> actions;
    };
    // Time counts from the running step's begin, not from arm. Begun at 600 ms with a 1000 ms
    // limit, a step has run 999 ms at 1599 and is reported at 1600. Four 400 ms steps total 1600
    // ms without a report, because each ends before its own limit.
    const std::vector<Case> cases{
        {"a step that runs for the limit is reported then, not before",
         1000ms,
         {beginStep(), wait(999ms), wait(1ms, true)}},
        {"a step that starts late is measured from its own start",
         1000ms,
         {wait(600ms), beginStep(), wait(400ms), wait(599ms), wait(1ms, true)}},
        {"many short steps are never reported, however long they run together",
         1000ms,
         {beginStep(), wait(400ms), endStep(), beginStep(), wait(400ms), endStep(), beginStep(), wait(400ms),
          endStep(), beginStep(), wait(400ms), endStep(), wait(5000ms)}},
        {"a step that follows a pause between steps still gets its whole limit",
         1000ms,
         {wait(1500ms), beginStep(), wait(999ms), wait(1ms, true)}},
        {"a step after shorter ones is reported a limit after its start",
         1000ms,
         {beginStep(), wait(900ms), endStep(), beginStep(), wait(999ms), wait(1ms, true)}},
        {"a disarmed watch reports nothing", 1000ms, {beginStep(), wait(500ms), disarmWatch(), wait(5000ms)}},
        {"with no limit a running step is reported at the first look", 0ms, {beginStep(), wait(1ms, true)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto timer = std::make_shared<ManualTimer>();
        std::atomic<int> overruns{0};
        const auto watch = std::make_shared<ReplayStepWatch>(timer, c.limit, [&overruns] { ++overruns; });
        watch->arm();
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            const auto& action = c.actions[i];
            switch (action.kind) {
                case WatchAction::begin: watch->begin(); break;
                case WatchAction::end: watch->end(); break;
                case WatchAction::advance: timer->advance(action.by); break;
                case WatchAction::disarm: watch->disarm(); break;
            }
            EXPECT_EQ(overruns.load(), action.overrunAfter ? 1 : 0) << "after action " << i;
            // One look at a time on the timer, whatever the number of steps.
            EXPECT_LE(timer->pendingCount(), 1u) << "after action " << i;
        }
        // This also runs for the row that already disarmed, so a second disarm must be accepted.
        watch->disarm();
        EXPECT_EQ(timer->pendingCount(), 0u);
    }
}

TEST(ReplayStepWatch, AStepMarkerWithoutAWatchDoesNothing) {
    // A null watch must be accepted here and again when the marker is destroyed at the end of the
    // test.
    const ReplayStepWatch::Step unwatched(nullptr);
    const auto timer = std::make_shared<ManualTimer>();
    std::atomic<int> overruns{0};
    const auto watch = std::make_shared<ReplayStepWatch>(timer, 100ms, [&overruns] { ++overruns; });
    watch->arm();
    {
        // 50 ms pass inside the step and 500 ms after it; were the step still open, 550 ms would
        // exceed the 100 ms limit.
        const ReplayStepWatch::Step step(watch.get());
        timer->advance(50ms);
    }
    // The marker ended the step: the time after it is between steps.
    timer->advance(500ms);
    EXPECT_EQ(overruns.load(), 0);
    watch->disarm();
}

}  // namespace ReplayStepWatchTests
}  // namespace auren
