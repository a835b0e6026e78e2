/*
 * These tests cover how a chosen word becomes a place to split a turn, and when a choice made on
 * an older view of the review is refused. The review has two spoken turns; the tests then write
 * word changes or speaker runs straight into the session's state and ask again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"
#include "SpokenReview.hpp"

namespace auren {
namespace ReviewSessionSplitsTests {

using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

constexpr const char* labelledAgain = "The speakers were labelled again since; choose where to split again.";
constexpr const char* editedMeanwhile =
    "That word was edited while the split was being chosen; choose where to split again.";

// Words count from 0 within a segment, so T1 has words 0 to 5 in seg-T1 and T2 has words 0 to 2 in
// seg-T2.
std::vector<SpokenTurn> twoTurns() {
    return {{.id = "T1", .start = 0, .end = 6, .speakerID = "S1", .words = "one two three four five six"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "seven eight nine"}};
}

WordRef inT1(std::int64_t word) { return {"seg-T1", word}; }

// The review saved one word change in T1's segment: its second word became
// two words ("two" -> "to o"), and the shown words contain it.
void savedWordChange(ReviewSession& session) {
    // The ranges leave out their end: word 1 alone became words 1 and 2, so each later word of the
    // segment moves up by one.
    auto& state = session.state();
    state.wordMoves = {ReviewWordMove{"seg-T1", {1, 2}, {1, 3}}};
    state.movesRead = 1;
}

TEST(ReviewSessionSplits, ASplitPlaceFallsAtTheTurnsEndsOrInsideIt) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    struct Case {
        WordRef word;
        bool after;
        std::optional<std::string> turnID;
        std::optional<ReviewSplitPlace> place;
    };
    // After a word means before the next one, so after word 2 gives word 3, while after word 5,
    // the last, gives the turn's end. There is no place when the named turn does not hold the
    // word, when the index is past the last word, or when the segment is unknown.
    const Case cases[] = {
        {inT1(0), false, std::nullopt, ReviewSplitPlace::turnStart("T1")},
        {inT1(5), true, std::nullopt, ReviewSplitPlace::turnEnd("T1")},
        {inT1(2), false, std::nullopt, ReviewSplitPlace::inside("T1", inT1(2))},
        {inT1(2), true, "T1", ReviewSplitPlace::inside("T1", inT1(3))},
        {{"seg-T2", 0}, true, std::nullopt, ReviewSplitPlace::inside("T2", {"seg-T2", 1})},
        {inT1(2), false, "T2", std::nullopt},
        {inT1(6), false, std::nullopt, std::nullopt},
        {{"seg-X", 0}, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.splitPlace(c.word, c.after, c.turnID), c.place)
            << c.word.segmentID << " " << c.word.word << (c.after ? " after" : " before");
    }

    savedWordChange(session);
    // The choice was made before the change, as its revision counts no moves: its word 2 is word 3
    // now.
    EXPECT_EQ(session.splitPlace(inT1(2), false, std::nullopt, ReviewRevision{0, 0, "R1"}),
              ReviewSplitPlace::inside("T1", inT1(3)))
        << "carried through the word change";
    // Word 1 is the one that was changed, so it has no sure counterpart and the call throws.
    const auto refused = errorOf([&] { session.splitPlace(inT1(1), false, std::nullopt, ReviewRevision{0, 0}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::string(refused->what()), editedMeanwhile);
}

TEST(ReviewSessionSplits, KeepsTurnsAndTheRunRefusalReadTheReviewsRunMap) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    // The two entries form a loop on purpose. From R1 they lead to R0 and back to R1, so a search
    // for R9 has to notice the repeat or it would never return.
    session.state().turnKeepingRuns = {{"R1", "R0"}, {"R0", "R1"}};
    EXPECT_TRUE(session.keepsTurns("R0", "R1"));
    // A run does not count as keeping its own turns here, yet splitRunRefusal below still accepts
    // R1.
    EXPECT_FALSE(session.keepsTurns("R1", "R1"));
    EXPECT_FALSE(session.keepsTurns("R9", "R1")) << "a cycle ends the search";
    EXPECT_EQ(session.splitRunRefusal(std::nullopt), std::nullopt);
    EXPECT_EQ(session.splitRunRefusal("R1"), std::nullopt);
    EXPECT_EQ(session.splitRunRefusal("R0"), std::nullopt);
    EXPECT_EQ(session.splitRunRefusal("R9"), labelledAgain);
}

}  // namespace ReviewSessionSplitsTests
}  // namespace auren
