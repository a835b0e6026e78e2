/*
 * Checks that the view follows new words while it is at most 24 from the bottom, and that hold
 * stops the scrolling until a move within that range or a jump to live.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AurenMeeting/Live/LiveTranscript/LiveFollow.hpp"

namespace auren {
namespace LiveFollowTests {

TEST(LiveFollow, FollowsWithinTheBottomSlack) {
    LiveFollow follow;
    EXPECT_TRUE(follow.following());
    EXPECT_TRUE(follow.scrollsToNewWords());
    follow.moved(24.5);
    EXPECT_FALSE(follow.following());
    EXPECT_TRUE(follow.showsJumpToLive());
    follow.moved(24);
    EXPECT_TRUE(follow.following());
    follow.hold();
    EXPECT_FALSE(follow.scrollsToNewWords());
    follow.moved(3);
    EXPECT_TRUE(follow.following());
    follow.hold();
    // A distance that is not a number ends the hold too.
    follow.moved(std::nan(""));
    EXPECT_TRUE(follow.following());
    follow.hold();
    follow.jumpToLive();
    EXPECT_FALSE(follow.showsJumpToLive());
}

}  // namespace LiveFollowTests
}  // namespace auren
