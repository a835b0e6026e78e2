/*
 * Checks how a place chosen for splitting a turn is judged against words and speaker runs that may
 * have changed since it was chosen. The rules are called directly on small values built in each
 * test, so no session is opened and no state is shared between tests. Word references are carried
 * through moves first, then the ancestry of runs is checked, then both kinds of refusal, and last
 * where a split may fall within a turn. Most tests loop over a table of cases whose names appear
 * in the failure output.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReviewSplitRulesTests {

using testsupport::errorOf;

WordRef at(std::int64_t word, std::string segmentID = "A") { return {std::move(segmentID), word}; }

// Says that the words [lower, upper) of a segment became [newLower, newUpper). Both ranges leave
// out their upper end, so move(2, 5, 2, 2) replaces words 2, 3 and 4 with nothing.
ReviewWordMove move(std::int64_t lower, std::int64_t upper, std::int64_t newLower, std::int64_t newUpper,
                    std::string segmentID = "A") {
    return {std::move(segmentID), {lower, upper}, {newLower, newUpper}};
}

// A reference before the stretch stays, one inside it keeps its offset up to the last new word,
// and one at or after its end shifts by the change in length. With move(2, 6, 2, 4), word 5 has
// offset 3 but lands on 3, the last new word; with move(2, 4, 2, 7), word 4 is already past the
// stretch and becomes 7.
TEST(ReviewSplitRules, FollowCarriesReferencesThroughEachMoveInTurn) {
    struct Case {
        std::string name;
        std::vector<ReviewWordMove> moves;
        std::vector<WordRef> refs;
        std::vector<WordRef> expected;
        // True once a reference has fallen inside a replaced stretch, even when its number comes
        // out the same; a mere shift leaves it false.
        bool replaced;
    };
    const Case cases[] = {
        {"before the stretch, and in another segment", {move(3, 5, 3, 4)}, {at(2), at(4, "B")}, {at(2), at(4, "B")},
         false},
        {"inside it, at the same offset", {move(2, 5, 10, 14)}, {at(2), at(4)}, {at(10), at(12)}, true},
        {"inside it, never past the replacement's last word", {move(2, 6, 2, 4)}, {at(5)}, {at(3)}, true},
        {"inside it, an empty replacement", {move(2, 5, 2, 2)}, {at(3), at(4)}, {at(2), at(2)}, true},
        {"at the stretch's end, shifted by the length difference", {move(2, 4, 2, 7)}, {at(4), at(9)},
         {at(7), at(12)}, false},
        {"after it, a shorter replacement", {move(0, 3, 0, 1)}, {at(5)}, {at(3)}, false},
        {"a later move sees what the earlier made", {move(0, 1, 0, 3), move(4, 5, 4, 4)}, {at(2)}, {at(4)}, true},
        {"no moves", {}, {at(1)}, {at(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves apply in order, each to the result of the one before. In the two-move case word 2
        // first shifts to 4, and only then does it lie in the second move's stretch [4, 5), which
        // sets replaced.
        const ReviewSplitRules::Followed followed = ReviewSplitRules::follow(c.refs, c.moves);
        EXPECT_EQ(followed.refs, c.expected);
        EXPECT_EQ(followed.replaced, c.replaced);
    }
}

// The map leads from a run to the one before it, and the walk starts at the current run. The
// current run never counts as its own predecessor, not even when a cycle leads back to it, and a
// cycle that lacks the earlier run must still end the walk with false.
TEST(ReviewSplitRules, KeepsTurnsFollowsTheRunsBackAndStopsAtACycle) {
    const std::map<std::string, std::string> chain{{"R3", "R2"}, {"R2", "R1"}};
    const std::map<std::string, std::string> cycle{{"R3", "R2"}, {"R2", "R3"}};
    struct Case {
        std::string name;
        const std::map<std::string, std::string>* runs;
        std::string earlier;
        std::string current;
        bool keeps;
    };
    const Case cases[] = {
        {"the run before", &chain, "R2", "R3", true},
        {"two runs back", &chain, "R1", "R3", true},
        {"a later run", &chain, "R3", "R1", false},
        {"a run itself", &chain, "R3", "R3", false},
        {"a run of no chain", &chain, "R9", "R3", false},
        {"a cycle without the earlier run", &cycle, "R1", "R3", false},
        {"a cycle back to the run itself", &cycle, "R3", "R3", false},
        {"the run before, in a cycle", &cycle, "R2", "R3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReviewSplitRules::keepsTurns(*c.runs, c.earlier, c.current), c.keeps);
    }
}

// The run the split was chosen on comes first, the run shown now second. No run at the time of
// choosing, the same run, or an ancestor of the present one gives no refusal. An unrelated run, a
// later run, or no run at all now gives the refusal.
TEST(ReviewSplitRules, ARunRefusalOnlyForARunWhoseTurnsWereNotKept) {
    const std::map<std::string, std::string> runs{{"R2", "R1"}};
    const std::string refusal = "The speakers were labelled again since; choose where to split again.";
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, std::nullopt, "R2"), std::nullopt);
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, "R2", "R2"), std::nullopt);
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, "R1", "R2"), std::nullopt);
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, "R0", "R2"), refusal);
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, "R2", "R1"), refusal);
    EXPECT_EQ(ReviewSplitRules::runRefusal(runs, "R1", std::nullopt), refusal);
}

// The revision seen says how many moves the chosen word already reflects. If more have been read
// since, the word is followed forwards through the new ones; if fewer, it is followed backwards
// through those taken back. Landing in a replaced stretch on the way refuses the split, since the
// chosen word no longer exists as it was.
TEST(ReviewSplitRules, SplitWordCarriesTheChoiceOrRefusesAWordThatChanged) {
    // Saved word changes of segment A, oldest first: word 1 made two words,
    // then words 6 and 7 made one.
    const std::vector<ReviewWordMove> moves{move(1, 2, 1, 3), move(6, 8, 6, 7)};
    const std::string elsewhere =
        "The words were changed elsewhere while the split was being chosen; choose where to split again.";
    const std::string edited = "That word was edited while the split was being chosen; choose where to split again.";
    struct Case {
        std::string name;
        std::optional<ReviewRevision> seen;
        // How many of the moves, counted from the oldest, hold now. With 2 seen and 0 read, word 7
        // goes back through the second move to 8, then through the first to 7 again; the other
        // order would not undo them properly. A seen count of 5 is limited to the two moves there
        // are.
        std::int64_t movesRead;
        WordRef chosen;
        std::optional<WordRef> carried;
        std::optional<std::string> refusal{};
    };
    const Case cases[] = {
        {"no revision", std::nullopt, 2, at(4), at(4)},
        {"the moves shown now", ReviewRevision{2, 0}, 2, at(4), at(4)},
        {"another words epoch", ReviewRevision{2, 1}, 2, at(4), std::nullopt, elsewhere},
        {"moves taken in since", ReviewRevision{0, 0}, 2, at(4), at(5)},
        {"one move taken in since", ReviewRevision{1, 0}, 2, at(9), at(8)},
        {"a word a move taken in replaced", ReviewRevision{0, 0}, 2, at(1), std::nullopt, edited},
        {"moves taken back since, newest first", ReviewRevision{2, 0}, 0, at(7), at(7)},
        {"a move taken back since", ReviewRevision{2, 0}, 1, at(9), at(10)},
        {"a word a move taken back had made", ReviewRevision{2, 0}, 0, at(2), std::nullopt, edited},
        {"more moves seen than there are", ReviewRevision{5, 0}, 1, at(9), at(10)},
        {"another segment", ReviewRevision{0, 0}, 2, at(4, "B"), at(4, "B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last value is the words epoch now. A revision seen in another epoch is refused even
        // when its move count matches, because its count can't be compared with these moves.
        const ReviewSplitRules::WordsNow now{moves, c.movesRead, 0};
        // Stays empty when splitWord throws, which is what the refused cases expect.
        std::optional<WordRef> carried;
        const auto refused = errorOf([&] { carried = ReviewSplitRules::splitWord(c.chosen, c.seen, now); });
        EXPECT_EQ(carried, c.carried);
        if (c.refusal) {
            // Ends the whole test on failure, because the lines after it read the error.
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(std::string(refused->what()), *c.refusal);
        } else {
            // The message is built only when the expectation fails, so refused is read only when
            // it holds an error.
            EXPECT_FALSE(refused) << refused->what();
        }
    }
}

// A split falls before its word, so one at the first word of an edit leaves the edit whole. For
// the edit [2, 5) only words 3 and 4 are inside; word 5 is already past it. Word 8 lies within a
// fix too, but that one is a correction, which doesn't count.
TEST(ReviewSplitRules, OnlyWordsAfterTheFirstOfAReviewEditAreInsideIt) {
    TranscriptSegment segment;
    segment.fixes = std::vector<TranscriptWordFix>{
        {.first = 2, .end = 5, .heard = "x", .kind = TranscriptWordFixKind::reviewEdit},
        {.first = 7, .end = 9, .heard = "y", .kind = TranscriptWordFixKind::correction}};
    const std::map<std::int64_t, bool> inside{{1, false}, {2, false}, {3, true}, {4, true},
                                              {5, false}, {8, false}};
    for (const auto& [word, expected] : inside) {
        EXPECT_EQ(ReviewSplitRules::insideReviewEdit(segment, word), expected) << "word " << word;
    }
    EXPECT_FALSE(ReviewSplitRules::insideReviewEdit(TranscriptSegment{}, 3)) << "a segment without fixes";
}

// A place after a word is the same as the place before the next word of the turn, so both sides of
// a gap give equal results. The next word comes from the turn's list and not from adding one:
// after word 4 of segment A comes word 0 of segment B. A word that isn't in the turn has no place.
TEST(ReviewSplitRules, PlaceFallsAtTheTurnsEndsOrInsideIt) {
    const std::vector<ReviewWord> words{{at(3), "a", 0, std::nullopt, true},
                                        {at(4), "b", 1, std::nullopt, true},
                                        {at(0, "B"), "c", 2, std::nullopt, true}};
    struct Case {
        WordRef word;
        bool after;
        std::optional<ReviewSplitPlace> place;
    };
    const Case cases[] = {
        {at(3), false, ReviewSplitPlace::turnStart("T1")},
        {at(3), true, ReviewSplitPlace::inside("T1", at(4))},
        {at(4), false, ReviewSplitPlace::inside("T1", at(4))},
        {at(4), true, ReviewSplitPlace::inside("T1", at(0, "B"))},
        {at(0, "B"), true, ReviewSplitPlace::turnEnd("T1")},
        {at(5), false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewSplitRules::place(c.word, c.after, "T1", words), c.place)
            << c.word.segmentID << " " << c.word.word << (c.after ? " after" : " before");
    }
}

}  // namespace ReviewSplitRulesTests
}  // namespace auren
