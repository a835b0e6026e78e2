/*
 * Checks that the first of two signals decides: it alone runs the callbacks, and its number is the
 * one kept.
 */
#include <gtest/gtest.h>

#include "AurenCore/Concurrency/InterruptLatch.hpp"

extern char** environ;

namespace auren {
namespace InterruptLatchTests {

TEST(InterruptLatch, FiresOnce) {
    int cancels = 0, befores = 0;
    InterruptLatch latch([&] { ++cancels; });
    EXPECT_FALSE(latch.signal());
    EXPECT_TRUE(latch.fire(2, [&] { ++befores; }));
    EXPECT_FALSE(latch.fire(15, [&] { ++befores; }));
    EXPECT_EQ(latch.signal(), 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(befores, 1);
    // An exit code is 128 plus the signal number: 128 + 2 = 130, 128 + 15 = 143.
    EXPECT_EQ(InterruptLatch::exitCode(2), 130);
    EXPECT_EQ(InterruptLatch::exitCode(15), 143);
}

}  // namespace InterruptLatchTests
}  // namespace auren
