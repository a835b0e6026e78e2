/*
 * Checks how a reply is lined up with the original text and how taught corrections turn into
 * baselines, the alternative originals a reply may be compared with. Word lists become hunks
 * through an edit table; a taught correction gives a place only where the reply differs from the
 * original, and each place is either left or applied. The later tests build Tokens from the
 * original and the reply and look at the number, words, gaps and frozen marks of the baselines
 * that come out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuardAlignment.hpp"

namespace auren {
namespace AIFixGuardAlignmentTests {

using AIFixGuard::Hunk;
using AIFixGuard::Tokens;
using Strings = std::vector<std::string>;

// The callback says whether a word is known; here it knows none, so no expected result rests on a
// dictionary. Each test declares its queue before the lexicon, so the queue outlives it.
Lexicon anyWordLexicon(SerialQueue& queue) {
    return Lexicon({}, true, queue, [](const std::string&) { return false; });
}

// A hunk pairs a range of old words with a range of new ones, both half-open. In "separate" the
// equal "b c" splits the change into old 0 to 1 and old 3 to 4, while an insertion has an empty
// old range such as {0, 0}.
TEST(AIFixGuardAlignment, Hunks) {
    struct Case {
        const char* name;
        Strings old, changed;
        std::vector<Hunk> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"both empty", {}, {}, {}},
             {"all inserted", {}, {"a", "b", "c"}, {{{0, 0}, {0, 3}}}},
             {"merge", {"any", "one"}, {"anyone"}, {{{0, 2}, {0, 1}}}},
             {"split", {"anyone"}, {"any", "one"}, {{{0, 1}, {0, 2}}}},
             {"separate", {"a", "b", "c", "d"}, {"x", "b", "c", "y"}, {{{0, 1}, {0, 1}}, {{3, 4}, {3, 4}}}},
             {"equal", {"a", "b"}, {"a", "b"}, {}},
         }) {
        EXPECT_EQ(AIFixGuard::hunks(c.old, c.changed), c.expected) << c.name;
    }
    // The row counts old words used and the column new words used. "any" and "one" joined spell
    // "anyone", so cell [2][1] costs 1, where a substitution and a deletion would cost 2.
    EXPECT_EQ(AIFixGuard::editTable({"any", "one"}, {"anyone"})[2][1], 1u);  // one merge, not two edits
    EXPECT_EQ(AIFixGuard::editTable({"anyone"}, {"any", "one"})[1][2], 1u);
}

// The mark to drop comes first, the text second. A curly opening quote also removes a straight
// one, and a mark that the text does not have at that edge leaves it unchanged.
TEST(AIFixGuardAlignment, DroppingEdgeMarks) {
    EXPECT_EQ(AIFixGuard::droppingSuffix("\u201C", "say \""), "say ");
    EXPECT_EQ(AIFixGuard::droppingSuffix("", "say \""), "say \"");
    EXPECT_EQ(AIFixGuard::droppingSuffix(".", "say "), "say ");
    EXPECT_EQ(AIFixGuard::droppingPrefix(".", ". Then", true), " Then");
    EXPECT_EQ(AIFixGuard::droppingPrefix("!", ". Then", true), ". Then");
}

// Baselines are listed by the words they hold.
std::vector<Strings> wordsOf(const std::vector<Tokens>& baselines) {
    std::vector<Strings> result;
    for (const auto& baseline : baselines) result.push_back(baseline.words);
    return result;
}

// Three places, each left or applied, give 2 x 2 x 2 = 8 baselines. They count up in binary with
// the first place as the highest digit: index 0 is the original, index 1 applies only "zc" to
// "pc", index 7 applies all three.
TEST(AIFixGuardAlignment, BaselinesCombineTaughtPlacesInOrder) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::string text = "xa yb zc";
    const Tokens original(text, std::nullopt, false);
    const Tokens reply("qa qb qc", std::nullopt, false);
    const std::vector<Correction> taught{{"xa", "pa"}, {"yb", "pb"}, {"zc", "pc"}};
    const auto baselines = AIFixGuard::baselines(original, text, reply, taught, std::nullopt, anyWordLexicon(queue));
    EXPECT_EQ(wordsOf(baselines), (std::vector<Strings>{{"xa", "yb", "zc"},
                                                        {"xa", "yb", "pc"},
                                                        {"xa", "pb", "zc"},
                                                        {"xa", "pb", "pc"},
                                                        {"pa", "yb", "zc"},
                                                        {"pa", "yb", "pc"},
                                                        {"pa", "pb", "zc"},
                                                        {"pa", "pb", "pc"}}));
    ASSERT_EQ(baselines.size(), 8u);
    // Words put in by a correction are marked as taught; in baseline 1 the first word is still the
    // original "xa", so it carries no mark.
    EXPECT_EQ(baselines[7].frozen[1], Tokens::Frozen::taught);
    EXPECT_EQ(baselines[1].frozen[0], std::nullopt);

    EXPECT_EQ(AIFixGuard::baselines(original, text, reply, {}, std::nullopt, anyWordLexicon(queue)).size(), 1u);
    // Not said where the reply differs: no place.
    const Tokens sameStart("xa qb qc", std::nullopt, false);
    EXPECT_EQ(AIFixGuard::baselines(original, text, sameStart, {{"xa", "pa"}}, std::nullopt, anyWordLexicon(queue)).size(),
              1u);
}

// Every word of the reply differs from the original, so each taught word counts as a place. Seven
// places would mean 128 baselines, and the result falls back to the original alone instead of
// taking some of them. With "g1" no longer taught, six places give 2^6 = 64.
TEST(AIFixGuardAlignment, SevenPlacesGiveTheOriginalAlone) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::string text = "a1 b1 c1 d1 e1 f1 g1";
    const Tokens original(text, std::nullopt, false);
    const Tokens reply("q a2 b2 c2 d2 e2 f2", std::nullopt, false);
    std::vector<Correction> taught;
    for (const char* word : {"a1", "b1", "c1", "d1", "e1", "f1", "g1"}) taught.push_back({word, "x" + std::string(word)});
    EXPECT_EQ(AIFixGuard::baselines(original, text, reply, taught, std::nullopt, anyWordLexicon(queue)).size(), 1u);
    taught.pop_back();
    EXPECT_EQ(AIFixGuard::baselines(original, text, reply, taught, std::nullopt, anyWordLexicon(queue)).size(), 64u);
}

// Five words have six gaps: gap i stands before word i and the last one follows the final word.
// Replacing "teh" must leave the quotes, spaces and full stop in their gaps, because the marks are
// compared as well as the words.
TEST(AIFixGuardAlignment, ApplyingKeepsTheTextAroundTheSpan) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::string text = "I said \"teh end\" today.";
    const Tokens original(text, std::nullopt, false);
    const Tokens reply("I said \"the end\" today.", std::nullopt, false);
    const auto baselines =
        AIFixGuard::baselines(original, text, reply, {{"teh", "the"}}, std::nullopt, anyWordLexicon(queue));
    ASSERT_EQ(baselines.size(), 2u);
    EXPECT_EQ(baselines[1].words, (Strings{"i", "said", "the", "end", "today"}));
    EXPECT_EQ(baselines[1].gaps, (Strings{"", " ", " \"", " ", "\" ", "."}));
}

// The words are the same in both texts; only the gap before "a1" gains a comma. That difference
// covers no word, yet it must still make the correction of "a1" a place, giving the original and
// one more baseline.
TEST(AIFixGuardAlignment, ACommaChangeMarksAnEmptyPlace) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::string text = "so a1 b1";
    const Tokens original(text, std::nullopt, false);
    const Tokens reply("so, a1 b1", std::nullopt, false);
    EXPECT_EQ(AIFixGuard::baselines(original, text, reply, {{"a1", "a2"}}, std::nullopt, anyWordLexicon(queue)).size(),
              2u);
}

// "yb" is frozen by hand as part of a protected phrase. Turning "xa yb" into "qa" would lose it,
// so that correction is left out and one baseline remains; "qa yb" changes only "xa" and keeps the
// frozen word, so it gives a second.
TEST(AIFixGuardAlignment, ProtectedWordsAreKept) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::string text = "xa yb";
    Tokens original(text, std::nullopt, false);
    original.frozen[1] = Tokens::Frozen::protectedPhrase;
    const Tokens reply("qa", std::nullopt, false);
    EXPECT_EQ(AIFixGuard::baselines(original, text, reply, {{"xa yb", "qa"}}, std::nullopt, anyWordLexicon(queue)).size(),
              1u);
    EXPECT_EQ(
        AIFixGuard::baselines(original, text, reply, {{"xa yb", "qa yb"}}, std::nullopt, anyWordLexicon(queue)).size(),
        2u);
}

}  // namespace AIFixGuardAlignmentTests
}  // namespace auren
