/*
 * Checks the arithmetic and search rules behind editing words in a list of turns, with no widget
 * or application involved. Hand-built flat word lists go into WordEditRules, and tables of named
 * cases compare what comes back. The rules covered are how far a selection may grow, which
 * rectangles the edit field and its words get, and where a run of word references is found again.
 * A parallel vector ties each word to its turn by index, so both vectors must stay equally long
 * and in the same order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/WordEditRules.hpp"

namespace auren {
namespace WordEditRulesTests {

// The text is built from the number alone, so a0 and b0 both read "w0" and only their segment
// tells them apart.
ReviewWord wordOf(const std::string& segment, std::int64_t number, bool revertible = true) {
    return ReviewWord(WordRef{segment, number}, "w" + std::to_string(number), 0, std::nullopt, revertible);
}

TEST(WordEditRules, ASelectionGrowsWithinOneSegmentOfOneTurnOverNeighbouringEditableWords) {
    // Flat words: turn 0 holds a0..a3 and b0 (another segment), turn 1 a4
    // and a6 (a gap in the numbering), a7 may not be edited.
    const std::vector<ReviewWord> words{wordOf("a", 0), wordOf("a", 1), wordOf("a", 2), wordOf("a", 3),
                                        wordOf("b", 0), wordOf("a", 4), wordOf("a", 6), wordOf("a", 7, false)};
    // Position i gives the turn of words[i]; inserting a word above means inserting here too, and
    // renumbering the anchors and targets below.
    const std::vector<std::size_t> turnOf{0, 0, 0, 0, 0, 1, 1, 1};
    struct Case {
        std::string name;
        std::size_t anchor;
        std::size_t target;
        WordEditRules::Grown grown;
    };
    // Grown holds the first index, the last index, and whether growth stopped short of the target.
    // Anchor 2 with target 4 gives {2, 3, true}: index 3 is still segment a, index 4 is b0.
    // Backward growth still puts the lower index first.
    const std::vector<Case> cases{
        {"forward", 1, 3, {1, 3, false}},
        {"backward", 3, 0, {0, 3, false}},
        {"one word", 2, 2, {2, 2, false}},
        {"into another segment", 2, 4, {2, 3, true}},
        {"into another turn", 0, 5, {0, 3, true}},
        {"over a gap in the numbering", 5, 6, {5, 5, true}},
        {"onto a word that may not be edited", 6, 7, {6, 6, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordEditRules::grow(words, turnOf, c.anchor, c.target), c.grown) << c.name;
    }
}

TEST(WordEditRules, TheFieldIsOneLineHighAtLeast90WideAndAtMost8PastTheText) {
    struct Case {
        std::string name;
        QRectF first;
        QRectF last;
        double textWidth;
        double width;
        double wordsWidth;
    };
    // With one line, the words' width is last right minus first left plus 4: 160 - 20 + 4 = 144,
    // and the field adds 28 instead of 4. The field is capped at textWidth - first left + 8, so
    // the last case gets 400 - 250 + 8 = 158, not 174. The minimum of 90 beats that cap: at left
    // 350 the cap would be 58. Over two lines the words reach to the text's right side, 400 - 300
    // + 4 = 104.
    const std::vector<Case> cases{
        {"one line", {20, 0, 40, 16}, {100, 0, 60, 16}, 400, 140 + 28, 140 + 4},
        {"a short word", {20, 0, 14, 16}, {20, 0, 14, 16}, 400, 90, 18},
        {"two lines", {300, 0, 40, 16}, {10, 18, 30, 16}, 400, 108, 104},
        {"near the right side", {350, 0, 40, 16}, {350, 0, 40, 16}, 400, 90, 44},
        {"one line to the right side", {250, 0, 40, 16}, {340, 0, 56, 16}, 400, 158, 150},
    };
    for (const Case& c : cases) {
        // The point is where the first word stands, not the text's origin: x stays 96 (100 - 4)
        // and y 47 (50 - 3) whatever first.x() is. The height is 16 + 6 = 22.
        const WordEditRules::Frames frames = WordEditRules::frames(c.first, c.last, c.textWidth, QPointF(100, 50));
        EXPECT_EQ(frames.field, QRectF(96, 47, c.width, 22)) << c.name;
        EXPECT_EQ(frames.words, QRectF(96, 47, c.wordsWidth, 22)) << c.name;
    }
}

TEST(WordEditRules, FollowedWordsAreFoundInTheirTurnFirstAndOnlyWhenTheyStandTogether) {
    const std::vector<ReviewWord> words{wordOf("a", 0), wordOf("a", 1), wordOf("a", 2), wordOf("a", 1),
                                        wordOf("a", 2)};
    const std::vector<std::string> turnIDs{"T1", "T1", "T1", "T2", "T2"};
    struct Case {
        std::string name;
        std::vector<WordRef> refs;
        std::optional<std::string> turnID;
        std::optional<std::size_t> found;
    };
    // The result indexes the flat list, not the turn. a1, a2 stand at 1 and at 3, and the turn ID
    // picks between them. It is only a preference: a0 is missing from T2, yet is found at 0 in T1.
    const std::vector<Case> cases{
        {"in the first turn", {{"a", 1}, {"a", 2}}, "T1", 1},
        {"in the edit's turn", {{"a", 1}, {"a", 2}}, "T2", 3},
        {"no turn", {{"a", 1}}, std::nullopt, 1},
        {"a turn without them", {{"a", 0}}, "T2", 0},
        {"not one after the other", {{"a", 0}, {"a", 2}}, "T1", std::nullopt},
        {"past the row's end", {{"a", 2}, {"a", 3}}, "T2", std::nullopt},
        {"missing", {{"b", 0}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordEditRules::locate(c.refs, words, turnIDs, c.turnID), c.found) << c.name;
    }
    // Only neighbouring repeats merge; the a1 that returns after a2 stays, because order matters.
    EXPECT_EQ(WordEditRules::collapsed({{"a", 1}, {"a", 1}, {"a", 2}, {"a", 1}}),
              (std::vector<WordRef>{{"a", 1}, {"a", 2}, {"a", 1}}));
}

}  // namespace WordEditRulesTests
}  // namespace auren
