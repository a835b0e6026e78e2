#include <gtest/gtest.h>

#include "AurenDesktop/X11/SyntheticKeyTally.hpp"

namespace auren {
namespace SyntheticKeyTallyTests {

TEST(SyntheticKeyTallyTests, EachAnnouncedEventIsCountedOffOnceByKeyAndDirection) {
    SyntheticKeyTally tally;
    EXPECT_FALSE(tally.consume(37, false));
    tally.expect(37, false);
    tally.expect(37, false);
    tally.expect(37, true);
    // A press is not a release, nor another key's event.
    EXPECT_FALSE(tally.consume(64, false));
    EXPECT_TRUE(tally.consume(37, true));
    EXPECT_FALSE(tally.consume(37, true));
    EXPECT_TRUE(tally.consume(37, false));
    EXPECT_TRUE(tally.consume(37, false));
    EXPECT_FALSE(tally.consume(37, false));
    EXPECT_TRUE(tally.empty());
    tally.expect(64, true);
    tally.clear();
    EXPECT_FALSE(tally.consume(64, true));
}

}  // namespace SyntheticKeyTallyTests
}  // namespace auren
