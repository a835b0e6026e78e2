#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "AurenMeeting/Live/Concurrency/WorkQueue.hpp"

namespace auren {
namespace WorkQueueTests {

// An item that costs its seconds, like a live track's audio frames.
struct Frame {
    double seconds = 0;
    int id = 0;
};

using Snapshot = WorkQueue<Frame>::Snapshot;

std::unique_ptr<WorkQueue<Frame>> frameQueue(double capacity = 30) {
    return std::make_unique<WorkQueue<Frame>>(capacity, [](const Frame& frame) { return frame.seconds; });
}

// Takes everything of a closed queue.
std::vector<int> drain(WorkQueue<Frame>& queue) {
    std::vector<int> ids;
    while (auto frame = queue.next()) ids.push_back(frame->id);
    return ids;
}

// Lets a thread that was just started reach its wait; the tests pass
// whether or not it got there, only the path they take differs.
void letItWait() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(WorkQueue, RefusesWhatWouldPassTheCapacityUnlessForced) {
    auto queue = frameQueue(30);
    EXPECT_TRUE(queue->push({10, 1}));
    EXPECT_TRUE(queue->push({10, 2}));
    EXPECT_TRUE(queue->push({10, 3}));
    EXPECT_FALSE(queue->push({10, 4}));
    EXPECT_EQ(queue->next()->id, 1);
    EXPECT_TRUE(queue->push({10, 5}));  // room again once one is taken

    auto forced = frameQueue(30);
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(forced->push({10, id}));
    EXPECT_FALSE(forced->push({0.5, 4}));  // 30.5 > 30
    EXPECT_TRUE(forced->push({0.5, 5}, true));
    EXPECT_EQ(forced->snapshot().load, 30.5);
    EXPECT_TRUE(forced->push({0, 6}, true));
    forced->finish();
    EXPECT_EQ(drain(*forced), (std::vector<int>{1, 2, 3, 5, 6}));
}

TEST(WorkQueue, TakesOneOversizedItemWhenNothingWithACostWaits) {
    auto queue = frameQueue(30);
    EXPECT_TRUE(queue->push({0, 1}));
    EXPECT_TRUE(queue->push({0, 2}));
    EXPECT_TRUE(queue->push({45, 3}));  // load was 0
    EXPECT_EQ(queue->snapshot().load, 45);
    EXPECT_FALSE(queue->push({1, 4}));
    EXPECT_EQ(queue->next()->id, 1);
    EXPECT_FALSE(queue->push({1, 5}));  // the oversized item still waits
    EXPECT_EQ(queue->next()->id, 2);
    EXPECT_EQ(queue->next()->id, 3);
    EXPECT_TRUE(queue->push({1, 6}));

    // Zero-cost items fit a queue filled to its capacity.
    auto full = frameQueue(30);
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(full->push({10, id}));
    EXPECT_TRUE(full->push({0, 4}));
}

TEST(WorkQueue, ClosingDeliversOrDropsWhatWaitsAndRefusesEveryPush) {
    for (const bool discarding : {false, true}) {
        SCOPED_TRACE(discarding);
        auto queue = frameQueue(30);
        for (int id = 1; id <= 5; ++id) queue->push({1, id});
        queue->close(discarding);
        EXPECT_FALSE(queue->push({1, 6}));
        EXPECT_FALSE(queue->push({0, 7}, true));
        EXPECT_EQ(drain(*queue), discarding ? std::vector<int>{} : (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(queue->next(), std::nullopt);  // and nothing from then on
        EXPECT_EQ(queue->snapshot(), (Snapshot{0, 0, 0, true}));
    }
    auto cancelled = frameQueue(30);
    cancelled->push({1, 1});
    cancelled->cancel();
    EXPECT_EQ(cancelled->next(), std::nullopt);
}

TEST(WorkQueue, DropsTheDeliveredPrefixInOneStepOnceItIsMoreThanHalf) {
    // (items stored, takes before the compaction)
    for (const auto& [count, compactAt] : {std::pair{310, 257}, std::pair{1000, 501}}) {
        SCOPED_TRACE(count);
        auto queue = frameQueue(std::numeric_limits<double>::infinity());
        for (int id = 0; id < count; ++id) queue->push({1, id});
        for (int taken = 1; taken < compactAt; ++taken) ASSERT_EQ(queue->next()->id, taken - 1);
        const auto s = static_cast<std::size_t>(count);
        const auto before = static_cast<std::size_t>(compactAt - 1);
        EXPECT_EQ(queue->snapshot(), (Snapshot{s, before, static_cast<double>(count - compactAt + 1), false}));

        EXPECT_EQ(queue->next()->id, compactAt - 1);
        EXPECT_EQ(queue->snapshot(), (Snapshot{s - before - 1, 0, static_cast<double>(count - compactAt), false}));

        // The rest keeps its order; a dry queue keeps nothing stored.
        queue->finish();
        std::vector<int> expected;
        for (int id = compactAt; id < count; ++id) expected.push_back(id);
        EXPECT_EQ(drain(*queue), expected);
        EXPECT_EQ(queue->snapshot(), (Snapshot{0, 0, 0, true}));
    }
}

TEST(WorkQueue, NeverLetsTheLoadFallBelowZero) {
    // A cost that grows between the push and the take.
    auto calls = std::make_shared<int>(0);
    WorkQueue<int> queue(10, [calls](const int&) { return ++*calls == 1 ? 1.0 : 5.0; });
    queue.push(7);
    EXPECT_EQ(queue.next(), 7);
    EXPECT_EQ(queue.snapshot().load, 0);
}

TEST(WorkQueue, AConsumerFindsEveryItemPushedWhileItWasBusyInOrder) {
    auto queue = frameQueue(30);
    for (int id = 1; id <= 10; ++id) queue->push({1, id});
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(queue->next()->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The wake-ups of those pushes left at most one stale signal: the
    // consumer waits again and gets the next item, not a phantom.
    auto next = std::async(std::launch::async, [&] { return queue->next(); });
    letItWait();
    queue->push({1, 11});
    EXPECT_EQ(next.get()->id, 11);
}

TEST(WorkQueue, ClosingEndsAWaitingNext) {
    for (const bool discarding : {false, true}) {
        auto queue = frameQueue(30);
        auto next = std::async(std::launch::async, [&] { return queue->next(); });
        letItWait();
        queue->close(discarding);
        EXPECT_EQ(next.get(), std::nullopt);
    }
}

TEST(WorkQueue, ACancelledConsumerGetsNothingAndLosesNothing) {
    auto queue = frameQueue(30);
    std::stop_source stop;
    auto next = std::async(std::launch::async, [&] { return queue->next(stop.get_token()); });
    letItWait();
    stop.request_stop();
    EXPECT_EQ(next.get(), std::nullopt);

    // A consumer already cancelled still takes what is there, without waiting.
    queue->push({1, 1});
    EXPECT_EQ(queue->next(stop.get_token())->id, 1);
    EXPECT_EQ(queue->next(stop.get_token()), std::nullopt);

    // The queue is still open and a new consumer gets later items.
    auto later = std::async(std::launch::async, [&] { return queue->next(); });
    queue->push({1, 2});
    EXPECT_EQ(later.get()->id, 2);
}

TEST(WorkQueue, ManyProducersAndOneConsumerLoseNothingAndKeepEachProducersOrder) {
    constexpr int producers = 4;
    constexpr int perProducer = 20000;
    // A capacity small enough that producers are refused and try again.
    WorkQueue<std::pair<int, int>> queue(64, [](const std::pair<int, int>&) { return 1.0; });
    std::vector<std::jthread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < perProducer; ++i) {
                while (!queue.push({p, i})) std::this_thread::yield();
            }
        });
    }
    std::vector<int> nextExpected(producers, 0);
    int received = 0;
    bool ordered = true;
    while (received < producers * perProducer) {
        const auto item = queue.next();
        ASSERT_TRUE(item.has_value());
        ordered = ordered && item->second == nextExpected[static_cast<std::size_t>(item->first)]++;
        ++received;
    }
    threads.clear();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(nextExpected, std::vector<int>(producers, perProducer));
    EXPECT_EQ(queue.snapshot().load, 0);
}

}  // namespace WorkQueueTests
}  // namespace auren
