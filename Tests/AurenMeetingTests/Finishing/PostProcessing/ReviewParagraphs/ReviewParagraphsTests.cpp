/*
 * Exercises the functions that gather speaker turns into paragraphs and answer questions about
 * them. group() builds paragraphs from turns, breaks and joins; the other functions start from
 * finished paragraphs and find the one playing at a time, the word playing inside it, what a split
 * click does and what a join has to change. Word positions are counted from 0 across all turns of
 * a paragraph, so a turn without words takes up no position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"

namespace auren {
namespace ReviewParagraphsTests {

ProjectedTurn turn(std::string id, std::optional<std::string> speaker, double start, double end,
                   std::string track = "mic") {
    return ProjectedTurn{
        .id = std::move(id), .track = std::move(track), .start = start, .end = end, .speakerID = std::move(speaker)};
}

ReviewParagraph paragraph(std::vector<ProjectedTurn> turns) { return ReviewParagraph{std::move(turns)}; }

// The turn IDs of each paragraph.
std::vector<std::vector<std::string>> ids(const std::vector<ReviewParagraph>& paragraphs) {
    std::vector<std::vector<std::string>> result;
    for (const ReviewParagraph& paragraph : paragraphs) {
        result.emplace_back();
        for (const ProjectedTurn& each : paragraph.turns) result.back().push_back(each.id);
    }
    return result;
}

// breaks and joins both name the later turn of a pair: the one that starts a new paragraph, or the
// one attached to the paragraph before it.
struct GroupCase {
    std::string name;
    std::vector<ProjectedTurn> turns;
    std::set<std::string> breaks;
    std::set<std::string> joins;
    std::vector<std::vector<std::string>> expected;
};

TEST(ReviewParagraphs, GroupsOneSpeakersCloseTurnsAndStartsAParagraphWhereAReaderWould) {
    // Ordered comparisons with NaN are false, so a check for a gap that is too long would let this
    // turn join. The case below requires it to start a paragraph.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The gap is 3 s and the limit itself already parts: after an end of 1, a start at 3.9 joins
    // and a start at 4 doesn't. In the third case t3 starts 10.5 s after t2 ends but 2.5 s after
    // t1 ends, so it stays. A join wins over the gap and over a break on the same turn, but not
    // over a change of speaker. t4 and t4/e1 share speaker and track and have no gap, so their IDs
    // alone part them.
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
    // The last turn ends at 2, so the end has to be the largest one among the turns.
    EXPECT_EQ(paragraphs[0].end(), 10);
    EXPECT_EQ(paragraphs[0].speakerID(), std::optional<std::string>("S1"));
}

TEST(ReviewParagraphs, AParagraphSumsUpItsTurns) {
    ProjectedTurn first = turn("t1", "S1", 0, 2);
    first.spans = {WordSpan{"s1", 0, 3}};
    ProjectedTurn second = turn("t2", "S1", 2, 4);
    second.spans = {WordSpan{"s1", 3, 5}, WordSpan{"s2", 0, 1}};
    second.uncertain = true;
    const ReviewParagraph calm = paragraph({first});
    const ReviewParagraph both = paragraph({first, second});
    EXPECT_EQ(both.turnIDs(), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_FALSE(calm.uncertain());
    // One uncertain turn is enough to mark the whole paragraph, and the same goes for overlap
    // below.
    EXPECT_TRUE(both.uncertain());
    EXPECT_FALSE(both.overlap());
    // both holds copies taken before this change, so a new paragraph is built to see the flag.
    second.overlap = true;
    EXPECT_TRUE(paragraph({first, second}).overlap());
    // Spans are strung together in turn order and not merged, even where 0 to 3 and 3 to 5 of s1
    // touch.
    EXPECT_EQ(both.spans(), (std::vector<WordSpan>{{"s1", 0, 3}, {"s1", 3, 5}, {"s2", 0, 1}}));
    EXPECT_TRUE(both.contains("t2"));
    EXPECT_FALSE(calm.contains("t2"));
}

TEST(ReviewParagraphs, ThePlayingParagraphIsTheLatestStartedOneHoldingTheTime) {
    // At 6 all three hold the time; b and c both started at 5, and c wins as the later in the
    // list. At 7.5 c is over, so b wins over a, which started earlier. At 10 nothing plays,
    // because a paragraph's end is not part of it.
    const std::vector<ReviewParagraph> paragraphs = {paragraph({turn("a", "S1", 0, 10)}),
                                                     paragraph({turn("b", "S2", 5, 8)}),
                                                     paragraph({turn("c", "S1", 5, 7)})};
    struct Case {
        double time;
        std::optional<std::size_t> expected;
    };
    for (const Case& each : std::vector<Case>{{1, 0}, {6, 2}, {7.5, 1}, {10, std::nullopt}, {-1, std::nullopt}}) {
        SCOPED_TRACE(each.time);
        EXPECT_EQ(ReviewParagraphs::index(each.time, paragraphs), each.expected);
    }
    EXPECT_EQ(ReviewParagraphs::index(1, {}), std::nullopt);
}

TEST(ReviewParagraphs, ThePlayingWordIsCountedAcrossTheParagraph) {
    // Positions 0 and 1 belong to t1, and 2 and 3 to t2. t3 is missing from the table of starts
    // and so has no words; it also comes last in the list although its time lies within t1.
    const ReviewParagraph both = paragraph({turn("t1", "S1", 0, 2), turn("t2", "S1", 3, 5), turn("t3", "S1", 1, 1.5)});
    const std::unordered_map<std::string, std::vector<double>> starts = {{"t1", {0, 1}}, {"t2", {3, 4}}};
    struct Case {
        std::string name;
        std::optional<std::string> turnID;
        double time;
        std::optional<std::size_t> expected;
    };
    // With a turn given, the result is the words of the turns before it plus its own words already
    // begun, minus one. For t2 that is 2 + 1 - 1 = 2 at 3.5 and 2 + 0 - 1 = 1 at 2.5; for the
    // wordless t3 it is 4 + 0 - 1 = 3. For t1 at -1 the count is zero, so there is no word.
    const std::vector<Case> cases = {
        {"the turn given: a word 0.005 s before its start already plays", "t2", 3.995, 3},
        {"the turn given, its first word", "t2", 3.5, 2},
        {"before a later turn's first word the word before it plays", "t2", 2.5, 1},
        {"the first turn before its first word: nothing", "t1", -1, std::nullopt},
        {"a turn given without words: the words before it", "t3", 1.2, 3},
        {"no turn: the last word of the started turn ending last", std::nullopt, 3.5, 3},
        {"no turn, equal ends: the later turn", std::nullopt, 1.2, 1},
        {"a turn of another paragraph counts as none", "elsewhere", 0.5, 1},
        {"nothing started yet", std::nullopt, -1, std::nullopt},
    };
    // Without a usable turn the answer is the last word of the chosen turn, whether or not it has
    // begun: at 3.5 position 3 is expected although that word starts at 4, and at 0.5 position 1
    // although it starts at 1.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReviewParagraphs::playingWord(both, each.turnID, each.time, starts), each.expected);
    }
    // The turn has started, but with no entry in the table there is no word to name.
    EXPECT_EQ(ReviewParagraphs::playingWord(paragraph({turn("t1", "S1", 0, 2)}), std::nullopt, 1, {}), std::nullopt);
}

TEST(ReviewParagraphs, ASplitClickBreaksBeforeATurnOrSplitsTheTurnAtItsWord) {
    using ReviewParagraphSplitCases::BreakBefore;
    using ReviewParagraphSplitCases::SplitTurn;
    // The words are counted 0 and 1 in t1, none in the middle turn, and 2 to 4 in t2.
    const ReviewParagraph three = paragraph({turn("t1", "S1", 0, 2), turn("empty", "S1", 2, 2.5), turn("t2", "S1", 3, 5)});
    const std::unordered_map<std::string, std::vector<WordRef>> words = {
        {"t1", {{"s1", 0}, {"s1", 1}}}, {"empty", {}}, {"t2", {{"s2", 0}, {"s2", 1}, {"s2", 2}}}};
    struct Case {
        std::string name;
        // Signed, so that an index below zero can be passed and tested.
        std::ptrdiff_t at;
        std::optional<ReviewParagraphSplit> expected;
    };
    // Position 2 is the first word of t2, so a break before that turn is enough and the turn stays
    // whole. Position 4 lies inside t2 at 4 - 2 = 2, which gives the word {"s2", 2} as the place
    // to cut. Position 0 has nothing before it to part from, and 5 is one past the last word.
    const std::vector<Case> cases = {
        {"before the first word: nothing", 0, std::nullopt},
        {"a negative index: nothing", -1, std::nullopt},
        {"inside the first turn", 1, SplitTurn{"t1", {"s1", 1}}},
        {"the second turn's first word, past a wordless turn", 2, BreakBefore{"t2"}},
        {"inside the last turn", 4, SplitTurn{"t2", {"s2", 2}}},
        {"the word count: nothing", 5, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReviewParagraphs::split(three, words, each.at), each.expected);
    }
}

TEST(ReviewParagraphs, AJoinReassignsTheJoinedTurnsOnlyAcrossSpeakers) {
    const ReviewParagraph before = paragraph({turn("t1", "S1", 0, 2)});
    const ReviewParagraph same = paragraph({turn("t2", "S1", 9, 10), turn("t3", "S1", 10, 11)});
    const ReviewParagraph other = paragraph({turn("t4", "S2", 9, 10), turn("t5", "S2", 10, 11)});
    const ReviewParagraph none = paragraph({turn("t6", std::nullopt, 9, 10)});
    // The join lists the turns that need another speaker, then the speaker of the paragraph
    // before, then all turns of the joined paragraph. Here both sides have S1, so the first list
    // is empty; the 7 s between them plays no part.
    EXPECT_EQ(ReviewParagraphs::join(same, before), (ReviewParagraphJoin{{}, "S1", {"t2", "t3"}}));
    const ReviewParagraphJoin across = ReviewParagraphs::join(other, before);
    EXPECT_EQ(across, (ReviewParagraphJoin{{"t4", "t5"}, "S1", {"t4", "t5"}}));
    EXPECT_EQ(across.turnID(), "t4");
    // Two paragraphs without a speaker count as the same speaker, so nothing is reassigned.
    EXPECT_EQ(ReviewParagraphs::join(none, paragraph({turn("t0", std::nullopt, 0, 1)})),
              (ReviewParagraphJoin{{}, std::nullopt, {"t6"}}));
    // Having no speaker differs from having S1, so t6 is reassigned.
    EXPECT_EQ(ReviewParagraphs::join(none, before), (ReviewParagraphJoin{{"t6"}, "S1", {"t6"}}));
}

}  // namespace ReviewParagraphsTests
}  // namespace auren
