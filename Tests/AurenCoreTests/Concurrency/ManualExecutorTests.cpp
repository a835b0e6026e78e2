/*
 * Checks that posted jobs wait until the executor is pumped, then run in posting order on the
 * pumping thread, whichever thread posted them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"

namespace auren {
namespace ManualExecutorTests {

TEST(ManualExecutor, RunsNothingUntilPumped) {
    ManualExecutor executor;
    std::vector<int> seen;
    executor.post([&] { seen.push_back(1); });
    executor.post([&] {
        seen.push_back(2);
        executor.post([&] { seen.push_back(3); });
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(executor.pendingCount(), 2u);
    EXPECT_TRUE(executor.runOne());
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(executor.runUntilIdle(), 2u);  // includes the job posted by a job
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // An empty queue gives false at once instead of waiting for a job.
    EXPECT_FALSE(executor.runOne());
}

TEST(ManualExecutor, AcceptsJobsFromAnyThread) {
    ManualExecutor executor;
    int ran = 0;  // touched only by the pumping thread
    {
        // Leaving this block joins the posters, so all 4 × 100 jobs are queued before runUntilIdle
        // starts and it cannot go idle early.
        std::vector<std::jthread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([&] {
                for (int i = 0; i < 100; ++i) executor.post([&ran] { ++ran; });
            });
    }
    EXPECT_EQ(executor.runUntilIdle(), 400u);
    EXPECT_EQ(ran, 400);
}

}  // namespace ManualExecutorTests
}  // namespace auren
