/*
 * Checks the threads threadBeside starts and the core sets behind them. The helpers turn a
 * cpu_set_t into a list of core numbers and back, so sets can be written in tables and compared.
 * The tests cover the set left without one core, the cores a job sees while it runs, and the stop
 * request a job gets when its thread object is destroyed.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <vector>

#include "AurenCore/Base/ThreadBeside.hpp"

namespace auren {
namespace ThreadBesideTests {

cpu_set_t coresOf(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) CPU_SET(core, &set);
    return set;
}

// Lists the cores in ascending order, so two lists are equal exactly when their sets are.
std::vector<int> listOf(const cpu_set_t& set) {
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

// The check is an EXPECT because ASSERT returns without a value, which a function with a result
// cannot do.
cpu_set_t ownCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
    return set;
}

TEST(ThreadBeside, TheCoresLeftWhenTheCallersIsTakenOut) {
    struct Case {
        std::vector<int> cores;
        int core;
        std::optional<std::vector<int>> left;
    };
    // An empty result means there is no smaller set to use. Taking 1 from {0, 1, 2} leaves {0, 2},
    // but taking 4 from {4} would leave no core to run on.
    const std::vector<Case> cases = {
        {{0, 1, 2}, 1, std::vector<int>{0, 2}},
        {{3, 7}, 7, std::vector<int>{3}},
        {{0, 1, 2}, 5, std::nullopt},  // not one of them
        {{4}, 4, std::nullopt},        // the only one
        {{0, 1}, -1, std::nullopt},    // the core is not known
        {{0, 1}, CPU_SETSIZE, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.core);
        const auto left = threadbeside::coresWithout(coresOf(item.cores), item.core);
        // Stops here on a mismatch, so that item.left holds a list whenever left does below.
        ASSERT_EQ(left.has_value(), item.left.has_value());
        if (left) EXPECT_EQ(listOf(*left), *item.left);
    }
}

// The job runs once, with every core its caller may run on, whether the
// caller has several or one.
TEST(ThreadBeside, TheJobRunsWithTheCallersCores) {
    // Kept to put the thread's cores back at the end, since the loop changes them for the thread
    // the test runs on.
    const cpu_set_t all = ownCores();
    std::vector<cpu_set_t> callers{all};
    callers.push_back(coresOf({listOf(all).front()}));
    for (const cpu_set_t& caller : callers) {
        SCOPED_TRACE(listOf(caller).size());
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof caller, &caller), 0);
        std::atomic<int> runs{0};
        cpu_set_t seen;
        CPU_ZERO(&seen);
        {
            // The inner block ends the jthread, which joins it, so seen and runs are read only
            // after the job has finished.
            const std::jthread thread = threadBeside([&] {
                seen = ownCores();
                ++runs;
            });
        }
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(listOf(seen), listOf(caller));
    }
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof all, &all), 0);
}

TEST(ThreadBeside, AJobThatTakesAStopTokenIsAskedToStopAsTheThreadEnds) {
    std::atomic<bool> stopped{false};
    {
        // Leaving the block requests a stop and then joins. The job loops until it sees that
        // request, so without it the join would not return.
        const std::jthread thread = threadBeside([&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::yield();
            stopped = true;
        });
    }
    EXPECT_TRUE(stopped.load());
}

}  // namespace ThreadBesideTests
}  // namespace auren
