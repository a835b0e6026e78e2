/*
 * Checks how speaker turns are grouped into paragraphs for reading. Turns are taken in order, and
 * each either continues the current paragraph or starts a new one, depending on speaker, track,
 * gap and the forced breaks and joins. Cases are compared by turn ID, so a failure prints short
 * lists instead of whole turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/PostProcessing/ReviewParagraphs.hpp"

namespace auren {
namespace ReviewParagraphsTests {

// Sets what grouping depends on and leaves the rest at neutral values. Turns are on "mic" unless a
// case needs another track.
ProjectedTurn turn(std::string id, std::optional<std::string> speaker, double start, double end,
                   std::string track = "mic") {
    return ProjectedTurn(std::move(id), std::move(track), start, end, std::move(speaker), std::nullopt, {}, false, {},
                         0, WordTimingQuality::measured, false, false, false, false, false, std::nullopt);
}

// The turn IDs of each paragraph.
std::vector<std::vector<std::string>> ids(const std::vector<ReviewParagraph>& paragraphs) {
    std::vector<std::vector<std::string>> result;
    for (const ReviewParagraph& paragraph : paragraphs) {
        result.emplace_back();
        for (const ProjectedTurn& each : paragraph.turns) result.back().push_back(each.id);
    }
    return result;
}

// Breaks and joins hold the ID of the later turn of a pair: "t2" in breaks starts a paragraph at
// t2, and in joins ties t2 to the turn before it.
struct GroupCase {
    std::string name;
    std::vector<ProjectedTurn> turns;
    std::set<std::string> breaks;
    std::set<std::string> joins;
    std::vector<std::vector<std::string>> expected;
};

TEST(ReviewParagraphs, GroupsOneSpeakersCloseTurnsAndStartsAParagraphWhereAReaderWould) {
    // Comparisons with NaN are false, so a plain "gap is at least the limit" test would let such a
    // turn join. The case below expects it to start a paragraph.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit itself splits: 3.9 - 1 = 2.9 s joins, 4 - 1 = 3 s does not. With t1 ending at 10
    // and t2 at 2, t3 at 12.5 is 2.5 s from the furthest end and joins, though it is 10.5 s after
    // t2. A join outranks both a gap and a break, but a change of speaker outranks a join.
    const std::vector<GroupCase> cases = {
        {"2.9 s apart: one paragraph", {turn("t1", "S1", 0, 1), turn("t2", "S1", 3.9, 5)}, {}, {}, {{"t1", "t2"}}},
        {"exactly the gap: two", {turn("t1", "S1", 0, 1), turn("t2", "S1", 4, 5)}, {}, {}, {{"t1"}, {"t2"}}},
        {"the gap counts from the furthest end so far",
         {turn("t1", "S1", 0, 10), turn("t2", "S1", 1, 2), turn("t3", "S1", 12.5, 13)},
         {},
         {},
         {{"t1", "t2", "t3"}}},
        {"another speaker always starts one", {turn("t1", "S1", 0, 1), turn("t2", "S2", 1, 2)}, {}, {}, {{"t1"}, {"t2"}}},
        {"a join never merges two speakers", {turn("t1", "S1", 0, 1), turn("t2", "S2", 1, 2)}, {}, {"t2"},
         {{"t1"}, {"t2"}}},
        {"a join bridges any gap and a break", {turn("t1", "S1", 0, 1), turn("t2", "S1", 60, 61)}, {"t2"}, {"t2"},
         {{"t1", "t2"}}},
        {"a split turn starts one", {turn("t4", "S1", 0, 1), turn("t4/e1", "S1", 1, 2)}, {}, {}, {{"t4"}, {"t4/e1"}}},
        {"a forced break starts one", {turn("t1", "S1", 0, 1), turn("t2", "S1", 1, 2)}, {"t2"}, {}, {{"t1"}, {"t2"}}},
        {"speakerless turns on one track join", {turn("t1", std::nullopt, 0, 1), turn("t2", std::nullopt, 1, 2)}, {},
         {}, {{"t1", "t2"}}},
        {"a speakerless turn on another track starts one",
         {turn("t1", std::nullopt, 0, 1), turn("t2", std::nullopt, 1, 2, "system")},
         {},
         {},
         {{"t1"}, {"t2"}}},
        {"a start that is not a number starts one", {turn("t1", "S1", 0, 1), turn("t2", "S1", nan, 2)}, {}, {},
         {{"t1"}, {"t2"}}},
        {"no turns, no paragraphs", {}, {}, {}, {}},
    };
    for (const GroupCase& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ids(ReviewParagraphs::group(each.turns, each.breaks, each.joins, ReviewParagraphs::gapSeconds)),
                  each.expected);
    }
}

TEST(ReviewParagraphs, AParagraphEndsAtItsFurthestTurn) {
    const auto paragraphs =
        ReviewParagraphs::group({turn("t1", "S1", 0, 10), turn("t2", "S1", 1, 2)}, {}, {}, ReviewParagraphs::gapSeconds);
    ASSERT_EQ(paragraphs.size(), 1U);
    EXPECT_EQ(paragraphs[0].id(), "t1");
    EXPECT_EQ(paragraphs[0].start(), 0);
    // The last turn ends at 2, inside the first one, so taking the end of the last turn would cut
    // the paragraph short.
    EXPECT_EQ(paragraphs[0].end(), 10);
    EXPECT_EQ(paragraphs[0].speakerID(), std::optional<std::string>("S1"));
}

}  // namespace ReviewParagraphsTests
}  // namespace auren
