#include "AurenMeeting/Live/Recording/RecorderWake.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {
namespace RecorderWakeTests {

using namespace std::chrono_literals;

// A wait of the run loop with a deadline 1 s ahead on a timer that moves
// only when a case says so.
struct WaitRig {
    WorkerPool workers;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    RecorderWake wake;

    LaunchedTask<void> wait() { return launch(main, wake.waitUntil(timer, timer->now() + 1s)); }
};

TEST(RecorderWake, AWaitEndsAtTheFirstSignalItsDeadlineOrItsCancellation) {
    struct Case {
        std::string name;
        std::function<void(WaitRig&)> before;                            // before the wait starts
        std::function<void(WaitRig&, const LaunchedTask<void>&)> during;  // once it is waiting
        bool ends;
    };
    const std::vector<Case> cases{
        {"a signal sent before the wait", [](WaitRig& r) { r.wake.send(); }, [](WaitRig&, auto&) {}, true},
        {"a signal sent while it waits", [](WaitRig&) {}, [](WaitRig& r, auto&) { r.wake.send(); }, true},
        {"nothing before the deadline", [](WaitRig&) {}, [](WaitRig& r, auto&) { r.timer->advance(999ms); }, false},
        {"the deadline", [](WaitRig&) {}, [](WaitRig& r, auto&) { r.timer->advance(1s); }, true},
        {"the cancellation", [](WaitRig&) {}, [](WaitRig&, const LaunchedTask<void>& w) { w.cancel(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitRig r;
        c.before(r);
        const auto waiting = r.wait();
        r.main->runUntilIdle();
        c.during(r, waiting);
        r.main->runUntilIdle();
        EXPECT_EQ(waiting.isFinished(), c.ends);
        if (!waiting.isFinished()) {
            waiting.cancel();
            r.main->runUntilIdle();
        }
    }
}

// Signals sent while nobody waits merge into one; a signal that comes after
// the deadline ended a wait is kept for the next wait.
TEST(RecorderWake, SignalsMergeAndNoneIsLost) {
    WaitRig r;
    r.wake.send();
    r.wake.send();
    const auto first = r.wait();
    r.main->runUntilIdle();
    EXPECT_TRUE(first.isFinished());
    const auto second = r.wait();
    r.main->runUntilIdle();
    EXPECT_FALSE(second.isFinished()) << "two signals woke two waits";

    r.timer->advance(1s);  // the deadline decides the wait; its task has not run yet
    r.wake.send();
    r.main->runUntilIdle();
    EXPECT_TRUE(second.isFinished());
    const auto third = r.wait();
    r.main->runUntilIdle();
    EXPECT_TRUE(third.isFinished()) << "the signal sent as the deadline passed was lost";
}

}  // namespace RecorderWakeTests
}  // namespace auren
