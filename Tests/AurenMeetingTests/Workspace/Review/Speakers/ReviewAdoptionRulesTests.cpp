/*
 * Checks the rules that decide what a reread of the labels means, called as static functions on
 * hand-made values with no session behind them. They answer three questions: whether the head run
 * changed, whether the labels changed elsewhere, and whether there are turns that want voice work.
 * The rows sit close to the limits, so a changed tolerance or a reversed lookup shows up here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Speakers/ReviewAdoptionRules.hpp"

namespace auren {
namespace ReviewAdoptionRulesTests {

ProjectedTurn turnOf(std::string id, double start, double end, bool modified = false) {
    return ProjectedTurn{
        .id = std::move(id), .track = "mic", .start = start, .end = end, .assignmentScore = 1.0, .modified = modified};
}

using RunID = std::optional<std::string>;

TEST(ReviewAdoptionRules, HeadChangesUnlessTheSameRunOrOneRecordedAsKeepingItsTurns) {
    // The key is the newer run and the value is the run whose turns it kept. The lookup goes one
    // step: R3 leads to R2 and R2 to R1, yet going from R1 to R3 still counts as a change.
    const std::map<std::string, std::string> keeping{{"R2", "R1"}, {"R3", "R2"}};
    struct Case {
        RunID earlier, current;
        bool changed;
    };
    const std::vector<Case> cases{
        {"R1", "R1", false},          // the same run
        {"R1", "R2", false},          // R2 kept R1's turns
        {"R2", "R1", true},           // not the other way round
        {"R1", "R3", true},           // only the run it kept directly
        {"R1", "R9", true},           // a new run
        {std::nullopt, "R1", true},   // a run appeared
        {"R1", std::nullopt, true},   // the run went
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReviewAdoptionRules::headChanged(keeping, c.earlier, c.current), c.changed)
            << c.earlier.value_or("none") << " -> " << c.current.value_or("none");
    }
}

TEST(ReviewAdoptionRules, LabelsChangedElsewhereOnAHeadChangeAnOutsideChangeOrOtherLines) {
    EXPECT_FALSE(ReviewAdoptionRules::changedElsewhere(false, false, 0));
    EXPECT_TRUE(ReviewAdoptionRules::changedElsewhere(true, false, 0));
    EXPECT_TRUE(ReviewAdoptionRules::changedElsewhere(false, true, 0));
    EXPECT_TRUE(ReviewAdoptionRules::changedElsewhere(false, false, 1));
}

TEST(ReviewAdoptionRules, VoiceWorkIsWantedForLongEnoughTurnsThatAreNewOrMoved) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    // Two earlier turns share the id T1 on purpose. The rows below expect a match with the one
    // from 0 to 5; a lookup that let the later one from 100 to 200 win would report the unchanged
    // turn as moved.
    const std::vector<ProjectedTurn> earlier{turnOf("T1", 0, 5), turnOf("T1", 100, 200)};
    struct Case {
        const char* what;
        ProjectedTurn turn;
        bool wanted;
    };
    // Both limits allow for rounding: 1.999999999 s is long enough while 1.9 s is not, and a shift
    // of 1e-7 s is ignored while 1e-5 s is a move. An infinite end would pass a bare length check,
    // so finiteness has to be tested too.
    const std::vector<Case> cases{
        {"a new turn just long enough", turnOf("N", 0, 1.999999999), true},
        {"a new turn too short", turnOf("N", 0, 1.9), false},
        {"a new turn made by a split", turnOf("N", 0, 5, true), false},
        {"a new turn without a finite start", turnOf("N", nan, 5), false},
        {"a new turn without a finite end", turnOf("N", 0, infinity), false},
        {"a known turn unchanged", turnOf("T1", 0, 5), false},
        {"a known turn whose start moved by 1e-7 s", turnOf("T1", 1e-7, 5), false},
        {"a known turn whose start moved by 1e-5 s", turnOf("T1", 1e-5, 5), true},
        {"a known turn whose end moved by 1e-5 s", turnOf("T1", 0, 5.00001), true},
    };
    for (const auto& c : cases) {
        // T0 is new but lasts half a second, so it earns nothing itself. Standing first, it makes
        // sure the search goes on to the turn under test.
        EXPECT_EQ(ReviewAdoptionRules::wantsVoiceWork({turnOf("T0", 50, 50.5), c.turn}, earlier), c.wanted)
            << c.what;
    }
    EXPECT_FALSE(ReviewAdoptionRules::wantsVoiceWork({}, earlier));
}

}  // namespace ReviewAdoptionRulesTests
}  // namespace auren
