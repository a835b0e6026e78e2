/*
 * Checks that a SerialQueue runs its jobs singly and in submission order, hands results and
 * exceptions back through sync, and finishes queued jobs before its destructor returns. The tests
 * fill plain vectors from jobs and copy them out through sync, which takes its turn behind the
 * jobs submitted earlier, so no lock is needed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"

namespace auren {
namespace SerialQueueTests {

TEST(SerialQueue, RunsJobsOneAtATimeInOrder) {
    SerialQueue queue("ca.tavaro.auren.test");
    std::vector<int> seen;  // touched only on the queue
    for (int i = 0; i < 1000; ++i) queue.async([&seen, i] { seen.push_back(i); });
    const auto result = queue.sync([&] { return seen; });
    ASSERT_EQ(result.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(result[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, KeepsEachSubmittersOrder) {
    SerialQueue queue("ca.tavaro.auren.test");
    std::vector<std::vector<int>> seen(4);
    {
        std::vector<std::jthread> submitters;
        for (int t = 0; t < 4; ++t)
            submitters.emplace_back([&, t] {
                // The order between submitters is left open; each writes to its own list, and only
                // the order within a list is checked.
                for (int i = 0; i < 250; ++i) queue.async([&seen, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
            });
    }
    // The submitters were joined as their scope closed, so all 1000 jobs are queued ahead of this
    // one and the copy misses none.
    const auto result = queue.sync([&] { return seen; });
    for (const auto& list : result) {
        ASSERT_EQ(list.size(), 250u);
        for (int i = 0; i < 250; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], i);
    }
}

TEST(SerialQueue, SyncGivesTheResultOrTheError) {
    SerialQueue queue("ca.tavaro.auren.test");
    EXPECT_EQ(queue.sync([] { return 41 + 1; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    // From the queue itself, sync runs in place instead of waiting for itself.
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 7; }); }), 7);
}

TEST(SerialQueue, DestructionRunsTheJobsAlreadySubmitted) {
    std::atomic<int> ran{0};
    {
        // The queue is declared after `ran` and in an inner scope: jobs that run during its
        // destruction still have a live counter.
        SerialQueue queue("ca.tavaro.auren.test");
        Executor& executor = queue;
        for (int i = 0; i < 100; ++i) executor.post([&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 100);
}

}  // namespace SerialQueueTests
}  // namespace auren
