/*
 * Checks how the phrases of corrections are found in a text and which corrections are then chosen
 * within a budget. A phrase and a text are both split into lowercase words with the break marks
 * before each, and a match is a half-open range of word positions in the text. Marks, symbols and
 * the lexicon can each refuse a match that the words alone would allow. Selection keeps only
 * corrections found this way, so it depends on the same rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/AIFixReference.hpp"
#include "AurenCoreTests/Vocabulary/CorrectionTestPrinting.hpp"

namespace auren {
namespace AIFixReferenceTests {

using AIFixReference::Spoken;
using AIFixReference::WordSpan;
using Spans = std::vector<WordSpan>;

// A blocking lexicon over a fixed set of real words.
Lexicon lexiconKnowing(SerialQueue& queue, std::set<std::string> words) {
    // The callback owns its set through the capture, so the words live as long as the lexicon that
    // uses them, beyond the end of this function.
    return Lexicon({}, true, queue, [words = std::move(words)](const std::string& word) { return words.contains(word); });
}

// There is one break per word, for the marks before it. The comma after "Hi" is dropped and its
// straight quote becomes a closing one; the spaced hyphen before "e" becomes a dash, but the one
// inside "e-mail" is no break. Without any word, all marks are trailing.
TEST(AIFixReference, SpokenWordsAndBreakMarks) {
    const Spoken spoken("\"Hi,\" she said - e-mail me\u2026 now");
    EXPECT_EQ(spoken.words, (std::vector<std::string>{"hi", "she", "said", "e", "mail", "me", "now"}));
    EXPECT_EQ(spoken.breaks, (std::vector<std::string>{"\u201C", "\u201D", "", "\u2014", "", "", "\u2026"}));
    EXPECT_EQ(spoken.trailing, "");
    EXPECT_EQ(Spoken("!?").trailing, "!?");
    // The side on which the space stands decides the direction of a straight quote: a space after
    // it makes it closing, a space before it opening.
    EXPECT_EQ(Spoken::breakMarks("\" ", true), "\u201D");
    EXPECT_EQ(Spoken::breakMarks(" '", true), "\u2018");
    EXPECT_EQ(Spoken::breakMarks("' ", true), "\u2019");
    EXPECT_EQ(Spoken::breakMarks("\r\n\u00BB", false), "\n\u201D");
}

TEST(AIFixReference, MarksBetweenWordsMustAgree) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const auto lexicon = lexiconKnowing(queue, {});
    // In "x a, b" the phrase covers words 1 and 2, hence {1, 3}. The comma is no break mark and
    // does no harm, whereas the full stop in "a. b" parts the words.
    EXPECT_EQ(AIFixReference::matches("a b", "x a, b", std::nullopt, lexicon), (Spans{{1, 3}}));
    EXPECT_TRUE(AIFixReference::matches("a b", "a. b", std::nullopt, lexicon).empty());
    EXPECT_TRUE(AIFixReference::matches("", "a b", std::nullopt, lexicon).empty());
    EXPECT_TRUE(AIFixReference::matches("a b c", "a b", std::nullopt, lexicon).empty());
}

TEST(AIFixReference, SymbolicTextWordsNeedSymbolicHeardWords) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const auto lexicon = lexiconKnowing(queue, {});
    // The dot binds "file" and "txt" together, so plain "file" may not match half of it. The full
    // "file.txt" matches as two words, giving {1, 3} after "open".
    EXPECT_TRUE(AIFixReference::matches("file", "open file.txt", std::nullopt, lexicon).empty());
    EXPECT_EQ(AIFixReference::matches("file.txt", "open file.txt", std::nullopt, lexicon), (Spans{{1, 3}}));
    EXPECT_EQ(AIFixReference::matches("mp3", "play it", std::nullopt, lexicon), Spans{});
    EXPECT_EQ(AIFixReference::matches("file.txt", "open file", std::nullopt, lexicon), Spans{});
}

// A digit, a space or the lack of any letter rules a text out. A hyphen alone does not decide:
// "well-known" passes and "e-mail" does not.
TEST(AIFixReference, NameLike) {
    for (const char* text : {"don't", "well-known", "-x", "Kubernetes"}) EXPECT_TRUE(AIFixReference::Finder::isNameLike(text)) << text;
    for (const char* text : {"mp3", "a b", "e-mail", "", "--"}) EXPECT_FALSE(AIFixReference::Finder::isNameLike(text)) << text;
}

TEST(AIFixReference, RealWordsAreNeverVariants) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    // "colour" and "color" are variants; only an unknown spelling is accepted.
    EXPECT_EQ(AIFixReference::matches("colour", "the color", std::nullopt, lexiconKnowing(queue, {})), (Spans{{1, 2}}));
    // Once the lexicon knows "color", it is a word in its own right and no longer taken as a
    // misspelling of "colour".
    EXPECT_TRUE(AIFixReference::matches("colour", "the color", std::nullopt, lexiconKnowing(queue, {"color"})).empty());
    // A name-like heard word refuses a capitalised variant, not the word itself.
    EXPECT_TRUE(AIFixReference::matches("colour", "the Color", std::nullopt, lexiconKnowing(queue, {})).empty());
    // Apart from its capital this is the heard word itself and not a variant, so the capital does
    // not matter.
    EXPECT_EQ(AIFixReference::matches("colour", "the Colour", std::nullopt, lexiconKnowing(queue, {})), (Spans{{1, 2}}));
    // A stop word is found only where it stands exactly.
    EXPECT_TRUE(AIFixReference::matches("their", "there", std::nullopt, lexiconKnowing(queue, {})).empty());
}

TEST(AIFixReference, SelectionWithinABudget) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    const std::vector<Correction> corrections{
        {"ab", "c"},         // cost 4, oldest
        {"gamma", "delt"},   // cost 6
        {"alpha", "beta"},   // cost 6, newest
        {"absent", "gone"},  // not said in the text
    };
    // The estimate grows with the length of both halves: 3 letters cost 4, 6 cost 5 and 9 cost 6.
    EXPECT_EQ(AIFixReference::estimatedTokens({"two", "too"}), 5);
    EXPECT_EQ(AIFixReference::estimatedTokens(corrections[0]), 4);
    EXPECT_EQ(AIFixReference::estimatedTokens(corrections[1]), 6);
    // The walk goes from newest to oldest. "absent" is not in the text; "alpha" takes 6 of 10 and
    // leaves 4; "gamma" needs 6 and is passed over without ending the walk; "ab" costs 4 and fits
    // exactly. The result keeps that order, newest first.
    EXPECT_EQ(AIFixReference::select(corrections, "alpha gamma ab", 10, std::nullopt, lexiconKnowing(queue, {})),
              (std::vector<Correction>{{"alpha", "beta"}, {"ab", "c"}}));
    // Even the cheapest entry costs 4, so a budget of 3 selects nothing.
    EXPECT_TRUE(AIFixReference::select(corrections, "alpha gamma ab", 3, std::nullopt, lexiconKnowing(queue, {})).empty());
    std::stop_source stopped;
    // The stop is requested before the call, so the result is empty although the same budget of 10
    // gave two corrections above.
    stopped.request_stop();
    EXPECT_TRUE(AIFixReference::select(corrections, "alpha gamma ab", 10, std::nullopt, lexiconKnowing(queue, {}),
                                       stopped.get_token())
                    .empty());
}

}  // namespace AIFixReferenceTests
}  // namespace auren
