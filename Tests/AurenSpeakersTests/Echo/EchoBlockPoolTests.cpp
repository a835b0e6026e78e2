/*
 * Checks that EchoBlockPool runs each index of a loop exactly once whatever the thread count, when
 * threads fail to start and when an iteration throws. The tests count runs per index in atomics
 * and read them after forEach has returned or thrown, which relies on it waiting for all
 * iterations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/EchoBlockPool.hpp"

namespace auren {
namespace EchoBlockPoolTests {

TEST(EchoBlockPool, EveryIterationRunsExactlyOnceLoopAfterLoop) {
    for (const std::size_t threads : {0u, 1u, 2u, 8u}) {
        EchoBlockPool pool(threads);
        // The calling thread counts as one, so a request for 0 still gives a pool of 1.
        EXPECT_EQ(pool.threadCount(), threads == 0 ? 1u : threads);
        for (const std::size_t count : {0u, 1u, 3u, 24u, 100u}) {
            std::vector<std::atomic<int>> runs(count);
            pool.forEach(count, [&](std::size_t i) { runs[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " " << count << " " << i;
        }
    }
}

TEST(EchoBlockPool, AThreadThatCannotStartLeavesThePoolWithTheOthers) {
    for (const int startable : {0, 2}) {
        int asked = 0;
        const StartThread start = [&](std::function<void()> work) {
            // Only one request fails; later ones would succeed. Expecting startable + 1 threads
            // therefore also requires the pool to stop asking after the first failure: with 2
            // startable it ends at 3, the caller included.
            if (asked++ == startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(work));
        };
        EchoBlockPool pool(8, start);
        EXPECT_EQ(pool.threadCount(), static_cast<std::size_t>(startable) + 1);
        std::vector<std::atomic<int>> runs(24);
        pool.forEach(24, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(runs[i].load(), 1) << startable << " " << i;
    }
}

TEST(EchoBlockPool, AFailingIterationIsThrownAfterTheOthersFinished) {
    EchoBlockPool pool(4);
    std::vector<std::atomic<int>> runs(40);
    EXPECT_THROW(pool.forEach(40,
                              [&](std::size_t i) {
                                  // Counted before the throw, so index 7 also shows one run and
                                  // the check below needs no exception for it.
                                  runs[i].fetch_add(1);
                                  if (i == 7) throw std::runtime_error("block 7");
                              }),
                 std::runtime_error);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    // The pool goes on working.
    std::atomic<int> total = 0;
    pool.forEach(10, [&](std::size_t) { total.fetch_add(1); });
    EXPECT_EQ(total.load(), 10);
}

}  // namespace EchoBlockPoolTests
}  // namespace auren
