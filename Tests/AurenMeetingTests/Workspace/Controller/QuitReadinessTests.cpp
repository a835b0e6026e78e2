/*
 * Checks when QuitReadiness::ready lets the app quit, running each meeting state against the four
 * combinations of its two flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/QuitReadiness.hpp"

namespace auren {
namespace QuitReadinessTests {

TEST(QuitReadiness, AChildRecorderHoldsTheAppOnlyWhileItStartsOrRecords) {
    const std::string id = "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10";
    struct Case {
        const char* name;
        MeetingState state;
        bool childReady;
    };
    // Finishing already counts as ready, as do idle and both forms of failed, with or without a
    // session. Starting and active are the two states that hold the app back.
    const std::vector<Case> cases = {
        {"idle", MeetingState::Idle{}, true},
        {"starting", MeetingState::Starting{id, {}, 42}, false},
        {"active", MeetingState::Active{id, {}}, false},
        {"finishing", MeetingState::Finishing{id, std::nullopt}, true},
        {"failed", MeetingState::Failed{id, "boom"}, true},
        {"failed without a session", MeetingState::Failed{std::nullopt, "boom"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuitReadiness::ready(c.state, false, false), c.childReady);
        // With the second argument false the third has no effect: both calls expect the same
        // answer, taken from the state.
        EXPECT_EQ(QuitReadiness::ready(c.state, false, true), c.childReady);
        // In the app's own process only its recording counts, whatever the state.
        EXPECT_TRUE(QuitReadiness::ready(c.state, true, false));
        EXPECT_FALSE(QuitReadiness::ready(c.state, true, true));
    }
}

}  // namespace QuitReadinessTests
}  // namespace auren
