#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "AurenCore/Base/SideBySide.hpp"

namespace auren {
namespace SideBySideTests {

TEST(SideBySide, EveryJobRunsOnceAndHasEndedWhenItReturns) {
    for (const std::size_t count : {0U, 1U, 2U, 5U}) {
        SCOPED_TRACE(count);
        // One slot a job, each written only by its own job.
        std::vector<std::size_t> results(count, 0);
        std::vector<int> runs(count, 0);
        runSideBySide(count, [&](std::size_t index) {
            results[index] = index * 10 + 1;
            ++runs[index];
        });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(results[index], index * 10 + 1) << index;
            EXPECT_EQ(runs[index], 1) << index;
        }
    }
}

TEST(SideBySide, TheFirstJobRunsOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> threads(3);
    runSideBySide(threads.size(), [&](std::size_t index) { threads[index] = std::this_thread::get_id(); });
    EXPECT_EQ(threads[0], caller);
    for (std::size_t index = 1; index < threads.size(); ++index) EXPECT_NE(threads[index], std::thread::id()) << index;
}

// A process started on fewer cores than the machine has (taskset, a
// container's cpuset) must not run a thread for each of the machine's: ggml's
// threads spin while they wait for each other, and a decode with more threads
// than cores took twenty times as long.
TEST(SideBySide, UsableCoresAreTheCoresThisThreadMayRunOn) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    EXPECT_EQ(usableCores(), static_cast<std::size_t>(CPU_COUNT(&cores)));
    int first = 0;
    while (!CPU_ISSET(first, &cores)) ++first;

    std::size_t onOne = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) onOne = usableCores();
    }).join();
    EXPECT_EQ(onOne, 1U);
}

}  // namespace SideBySideTests
}  // namespace auren
