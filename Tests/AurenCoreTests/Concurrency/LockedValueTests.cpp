/*
 * Checks that a value read out is independent of the one held, and that concurrent changes made
 * through withLock all count.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/LockedValue.hpp"

namespace auren {
namespace LockedValueTests {

TEST(LockedValue, ValueIsACopy) {
    LockedValue<std::vector<std::string>> segments({"a"});
    auto copy = segments.value();
    copy.push_back("b");
    EXPECT_EQ(segments.value(), std::vector<std::string>{"a"});
    const auto size = segments.withLock([](std::vector<std::string>& v) {
        v.push_back("c");
        return v.size();
    });
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(segments.value(), (std::vector<std::string>{"a", "c"}));
}

TEST(LockedValue, ChangesFromManyThreadsAreNotLost) {
    LockedValue<long> counter(0);
    {
        // The jthreads join when this block ends, so the count is read only after all 8 × 1000
        // increments, with none still running.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) counter.withLock([](long& n) { ++n; });
            });
    }
    EXPECT_EQ(counter.value(), 8000);
}

}  // namespace LockedValueTests
}  // namespace auren
