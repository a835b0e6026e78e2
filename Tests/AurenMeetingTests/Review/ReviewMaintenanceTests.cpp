#include "AurenMeeting/Review/ReviewMaintenance.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace auren {
namespace ReviewMaintenanceTests {

using ReviewMaintenance::Command;
using ReviewMaintenance::Hold;

TEST(ReviewMaintenanceHold, IsEqualOnlyToItsCopies) {
    const Hold first(Command::cleanUp);
    const Hold second(Command::cleanUp);
    const Hold copy = first;
    EXPECT_EQ(first.command(), Command::cleanUp);
    EXPECT_EQ(second.command(), Command::cleanUp);
    EXPECT_NE(first, second);
    EXPECT_EQ(copy, first);
    EXPECT_NE(first, Hold(Command::echoAnalysis));

    // A review held by several holds keeps them apart, and finds the one it
    // was paused with by a copy.
    std::unordered_set<Hold> holds{first, second};
    EXPECT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds.count(copy), 1u);
    holds.erase(copy);
    EXPECT_EQ(holds.count(first), 0u);
    EXPECT_EQ(holds.count(second), 1u);
}

}  // namespace ReviewMaintenanceTests
}  // namespace auren
