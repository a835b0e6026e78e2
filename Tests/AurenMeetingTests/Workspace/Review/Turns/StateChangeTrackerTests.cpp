/*
 * Checks that an update reports true only when the state differs from the one last shown, so a, a,
 * b, a gives true, false, true, true.
 */
#include "AurenMeeting/Workspace/Review/Turns/StateChangeTracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auren {
namespace StateChangeTrackerTests {

TEST(StateChangeTracker, ReportsEachChangeOnce) {
    StateChangeTracker<std::string> tracker;
    EXPECT_EQ(tracker.shown(), std::nullopt);
    std::vector<bool> changed;
    for (const char* state : {"a", "a", "b", "a"}) changed.push_back(tracker.update(state));
    EXPECT_EQ(changed, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(tracker.shown(), "a");
}

}  // namespace StateChangeTrackerTests
}  // namespace auren
