#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "AurenCore/Concurrency/KeyedCalls.hpp"

namespace auren {
namespace KeyedCallsTests {

using namespace std::chrono_literals;

const BootClock::time_point origin{std::chrono::seconds(100)};

// A mutex that tells whether it is held, so a test can see what ran under it.
struct NotingMutex {
    std::mutex inner;
    bool held = false;
    void lock() {
        inner.lock();
        held = true;
    }
    void unlock() {
        held = false;
        inner.unlock();
    }
};

struct TimerState {
    NotingMutex mutex;
    KeyedCalls calls;
};

// Runs a function when destroyed: what a call holds that acts on its release.
struct OnRelease {
    std::function<void()> action;
    ~OnRelease() {
        if (action) action();
    }
};

TEST(KeyedCalls, AnEmptyCallIsTakenWhenDueAsOneThatDoesNothing) {
    KeyedCalls calls;
    calls.add(origin, {});
    const std::function<void()> due = calls.takeDue(origin);
    ASSERT_TRUE(due);
    due();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(calls.firstDeadline());
}

TEST(KeyedCalls, TakesCallsByDeadlineThenInTheOrderTheyCame) {
    struct Case {
        int offset;      // milliseconds after origin
        bool first;      // reported first when added
    };
    const std::vector<Case> cases = {
        {30, true}, {10, true}, {30, false}, {10, false}, {20, false}, {0, true}, {0, false},
    };
    KeyedCalls calls;
    std::vector<int> ran;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto added = calls.add(origin + std::chrono::milliseconds(cases[index].offset),
                                     [&ran, index] { ran.push_back(static_cast<int>(index)); });
        EXPECT_EQ(added.first, cases[index].first) << "call " << index;
    }
    EXPECT_EQ(calls.size(), cases.size());
    ASSERT_EQ(calls.firstDeadline(), origin);

    // Only what is due at a time comes out; the rest waits.
    while (auto fire = calls.takeDue(origin + 10ms)) fire();
    EXPECT_EQ(ran, (std::vector<int>{5, 6, 1, 3}));
    EXPECT_EQ(calls.firstDeadline(), origin + 20ms);
    EXPECT_FALSE(calls.takeDue(origin + 19ms));

    while (auto fire = calls.takeDue(origin + 1h)) fire();
    EXPECT_EQ(ran, (std::vector<int>{5, 6, 1, 3, 4, 0, 2}));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(calls.firstDeadline());
    EXPECT_FALSE(calls.takeDue(origin + 1h));
}

TEST(KeyedCalls, TakingByKeyRemovesThatCallOnce) {
    KeyedCalls calls;
    int ran = 0;
    const auto early = calls.add(origin, [&] { ran += 1; });
    const auto twin = calls.add(origin, [&] { ran += 10; });
    const auto late = calls.add(origin + 1s, [&] { ran += 100; });

    auto taken = calls.take(twin.key);
    ASSERT_TRUE(taken);
    taken();
    EXPECT_EQ(ran, 10);
    EXPECT_FALSE(calls.take(twin.key));
    EXPECT_EQ(calls.size(), 2u);

    calls.takeDue(origin)();
    EXPECT_EQ(ran, 11);
    EXPECT_FALSE(calls.take(early.key));  // it ran
    EXPECT_EQ(calls.firstDeadline(), origin + 1s);
    EXPECT_TRUE(calls.take(late.key));
    EXPECT_TRUE(calls.empty());
}

TEST(KeyedCalls, KeysStayUniqueAfterEveryCallIsTaken) {
    KeyedCalls calls;
    const auto before = calls.add(origin, [] {});
    const auto dropped = calls.takeAll();
    EXPECT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(calls.empty());

    // A call added later at the same deadline is not the one an old key names.
    const auto after = calls.add(origin, [] {});
    EXPECT_NE(after.key, before.key);
    EXPECT_FALSE(calls.take(before.key));
    EXPECT_EQ(calls.size(), 1u);
}

TEST(KeyedCalls, ACancellationDropsTheCallAfterTheLockAndOutlivesTheState) {
    auto state = std::make_shared<TimerState>();
    bool releasedUnderLock = true;
    bool neighbourGone = false;
    const auto neighbour = state->calls.add(origin + 2s, [] {});
    const auto cancelNeighbour = KeyedCalls::cancellation(std::weak_ptr<TimerState>(state), neighbour.key);

    // The call holds something whose release cancels its neighbour: done
    // under the lock, that cancellation would lock it a second time.
    auto release = std::make_shared<OnRelease>();
    release->action = [&, weak = std::weak_ptr<TimerState>(state)] {
        releasedUnderLock = weak.lock()->mutex.held;
        if (releasedUnderLock) return;  // cancelling now would never return
        cancelNeighbour();
        neighbourGone = weak.lock()->calls.empty();
    };
    const auto added = state->calls.add(origin + 1s, [release] {});
    release.reset();
    const auto cancel = KeyedCalls::cancellation(std::weak_ptr<TimerState>(state), added.key);

    cancel();
    EXPECT_FALSE(releasedUnderLock);
    EXPECT_TRUE(neighbourGone);
    EXPECT_TRUE(state->calls.empty());

    cancel();  // again, once it is gone
    const auto later = state->calls.add(origin, [] {});
    const auto cancelLater = KeyedCalls::cancellation(std::weak_ptr<TimerState>(state), later.key);
    state.reset();
    cancelLater();  // the state is gone
}

}  // namespace KeyedCallsTests
}  // namespace auren
