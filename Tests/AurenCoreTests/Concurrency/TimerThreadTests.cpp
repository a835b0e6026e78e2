#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/TimerThread.hpp"
#include "Signals.hpp"
#include "ThreadCount.hpp"

namespace auren {
namespace TimerThreadTests {

using namespace std::chrono_literals;
using testsupport::makeSignal;
using testsupport::raiseOnDestroy;
using testsupport::threadsInProcess;
using testsupport::threadsOnceSettledAt;

// What the calls of a timer saw: their order and their threads.
struct Calls {
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;

    void note(int which) {
        std::lock_guard lock(mutex);
        order.push_back(which);
        threads.insert(std::this_thread::get_id());
    }
};

TEST(TimerThread, FiresInDeadlineOrderFromOneThread) {
    TimerThread timer;
    Calls calls;
    const auto start = timer.now();
    // Scheduled out of order; the last one due is scheduled first.
    const std::vector<int> offsets = {50, 10, 40, 20, 30, 0};
    std::latch fired(static_cast<std::ptrdiff_t>(offsets.size()));
    // The timer's one thread waits in a first call until every call is
    // scheduled, so a slow scheduling loop cannot let a later call fall due
    // before an earlier one is in.
    std::latch scheduled(1);
    timer.schedule(start, [&] { scheduled.wait(); });
    for (const int offset : offsets) {
        timer.schedule(start + std::chrono::milliseconds(offset), [&, offset] {
            calls.note(offset);
            fired.count_down();
        });
    }
    scheduled.count_down();
    fired.wait();
    EXPECT_EQ(calls.order, (std::vector<int>{0, 10, 20, 30, 40, 50}));
    ASSERT_EQ(calls.threads.size(), 1u);
    EXPECT_NE(*calls.threads.begin(), std::this_thread::get_id());
    EXPECT_GE(timer.now(), start + 50ms);  // none before its deadline
}

TEST(TimerThread, CancellingRemovesTheCall) {
    TimerThread timer;
    auto gone = makeSignal();
    const auto cancel = timer.schedule(timer.now() + 1h, [guard = raiseOnDestroy(gone)] {});
    EXPECT_EQ(timer.pendingCount(), 1u);
    cancel();
    EXPECT_EQ(timer.pendingCount(), 0u);
    EXPECT_TRUE(gone->isRaised());  // what the call held is let go at once
    cancel();                       // repeating is harmless

    // A call cancelled before its turn never runs; the ones around it do.
    Calls calls;
    std::latch fired(2);
    const auto start = timer.now();
    timer.schedule(start + 1ms, [&] { calls.note(1); fired.count_down(); });
    const auto second = timer.schedule(start + 1h, [&] { calls.note(2); });
    timer.schedule(start + 2ms, [&] { calls.note(3); fired.count_down(); });
    second();
    fired.wait();
    EXPECT_EQ(calls.order, (std::vector<int>{1, 3}));
    EXPECT_EQ(timer.pendingCount(), 0u);
}

TEST(TimerThread, ServesEveryCallFromOneThreadStartedOnFirstUse) {
    const std::size_t before = testsupport::settledThreadCount();
    TimerThread timer;
    EXPECT_EQ(threadsInProcess(), before);  // no thread until something is scheduled
    constexpr int count = 300;
    std::latch fired(count);
    for (int i = 0; i < count; ++i) timer.schedule(timer.now() + std::chrono::microseconds(i * 10), [&] { fired.count_down(); });
    EXPECT_EQ(threadsInProcess(), before + 1);
    fired.wait();
    EXPECT_EQ(threadsInProcess(), before + 1);
}

TEST(TimerThread, StopDropsCallsNotYetDueAndJoinsTheThread) {
    const std::size_t before = testsupport::settledThreadCount();
    TimerThread timer;
    auto pending = makeSignal();
    bool ran = false;
    timer.schedule(timer.now() + 1h, [&ran, guard = raiseOnDestroy(pending)] { ran = true; });
    EXPECT_EQ(threadsInProcess(), before + 1);
    timer.stop();
    EXPECT_TRUE(pending->isRaised());
    EXPECT_FALSE(ran);
    EXPECT_EQ(threadsOnceSettledAt(before), before);

    // Scheduled after the stop: dropped at once, never run.
    auto late = makeSignal();
    timer.schedule(timer.now(), [&ran, guard = raiseOnDestroy(late)] { ran = true; });
    EXPECT_TRUE(late->isRaised());
    EXPECT_FALSE(ran);
    EXPECT_EQ(timer.pendingCount(), 0u);
}

// The process at its thread limit when the first call is scheduled: the
// call waits for the thread, which the next schedule starts, and then both
// run in deadline order.
TEST(TimerThread, AThreadThatCannotStartIsStartedByTheNextSchedule) {
    Calls calls;
    std::promise<void> firstRan;
    std::promise<void> secondRan;
    int asked = 0;  // the seam runs on the scheduling thread, under the timer's lock
    const StartThread start = [&asked](std::function<void()> run) {
        if (asked++ == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(run));
    };
    TimerThread timer("auren-timer", start);
    const auto begin = timer.now();
    EXPECT_NO_THROW(timer.schedule(begin, [&] {
        calls.note(1);
        firstRan.set_value();
    }));
    EXPECT_EQ(timer.pendingCount(), 1u);  // kept for the thread, not lost

    timer.schedule(timer.now() + 10ms, [&] {
        calls.note(2);
        secondRan.set_value();
    });
    EXPECT_EQ(firstRan.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(secondRan.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(asked, 2);
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(timer.pendingCount(), 0u);
}

// The voluntary context switches of this process's thread named `name`
// (each one a wake-up of a thread that waited); -1 when there is none.
long switchesOfThread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        }
    }
    return -1;
}

// The switch count once the thread has stopped waking: equal in two readings.
long settledSwitchesOfThread(const std::string& name) {
    long last = switchesOfThread(name);
    for (;;) {
        std::this_thread::sleep_for(20ms);
        const long now = switchesOfThread(name);
        if (now == last) return now;
        last = now;
    }
}

// Bringing the first deadline forward re-arms the waiting thread's clock
// without waking it: the thread wakes for calls that are due, not for every
// call scheduled (a loop sleeping 0.1 s at a time would wake it twice a turn).
TEST(TimerThread, ACallDueSoonerWakesTheThreadOnlyWhenItIsDue) {
    const std::string name = "timer-rearm";
    TimerThread timer(name);
    const auto start = timer.now();
    timer.schedule(start + 1h, [] {});
    const long waiting = settledSwitchesOfThread(name);
    ASSERT_GE(waiting, 0);
    constexpr int sooner = 100;
    for (int i = 0; i < sooner; ++i) {
        timer.schedule(start + 50min - std::chrono::seconds(i), [] {});
        std::this_thread::sleep_for(1ms);  // one wake-up a call, were the thread woken
    }
    EXPECT_LE(settledSwitchesOfThread(name) - waiting, 2) << "woken for calls not yet due";

    // A call due at once still runs at once, not at the deadline armed before.
    std::promise<void> ran;
    timer.schedule(timer.now() + 1ms, [&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
}

}  // namespace TimerThreadTests
}  // namespace auren
