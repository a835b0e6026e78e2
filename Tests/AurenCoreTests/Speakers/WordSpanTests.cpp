/*
 * Checks which word indexes a WordSpan contains and when it is empty.
 */
#include <gtest/gtest.h>

#include "AurenCore/Speakers/WordSpan.hpp"

namespace auren {
namespace WordSpanTests {

TEST(WordSpan, IsHalfOpen) {
    const WordSpan span{"s", 3, 5};
    EXPECT_FALSE(span.contains(2));
    EXPECT_TRUE(span.contains(3));
    EXPECT_TRUE(span.contains(4));
    EXPECT_FALSE(span.contains(5));
    EXPECT_TRUE((WordSpan{"s", 4, 4}).isEmpty());
    // An end before the start also counts as empty, not as a negative length.
    EXPECT_TRUE((WordSpan{"s", 5, 4}).isEmpty());
    EXPECT_FALSE((WordSpan{"s", 4, 4}).contains(4));
}

}  // namespace WordSpanTests
}  // namespace auren
