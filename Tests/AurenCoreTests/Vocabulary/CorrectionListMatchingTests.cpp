/*
 * Exercises the use of a finished list on text: finding phrases, replacing and counting them,
 * holding back an unfinished phrase at the end, and deriving vocabulary words from the meant
 * texts. Most lists come from the helper, which adds rules one by one; asStored is used where
 * duplicate or blank rules must survive. The lists are not edited after they are built.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace CorrectionListMatchingTests {

using Rules = std::vector<Correction>;

// Uses the constructor that adds each rule in turn, so rules are trimmed and a later one replaces
// an earlier one of the same key.
CorrectionList list(Rules rules) { return CorrectionList(rules); }

TEST(CorrectionListMatching, WholeWordsInAnyCaseAndSpacing) {
    const auto rules = list({{"new york", "New York"}});
    struct Case {
        std::string text;
        std::size_t count;
    };
    // A letter, a digit or either kind of apostrophe touching the phrase prevents a match, while a
    // parenthesis does not. White space inside the phrase may differ in kind and length.
    for (const auto& c : std::vector<Case>{
             {"new york", 1}, {"NEW  YORK", 1}, {"new\nyork", 1}, {"renew york", 0}, {"new yorker", 0},
             {"new york2", 0}, {"new york's", 0}, {"new york\u2019s", 0}, {"'new york", 0}, {"(new york)", 1},
         }) {
        EXPECT_EQ(rules.applyCounting(c.text).count, c.count) << c.text;
    }
    EXPECT_EQ(rules.apply("in NEW  YORK today"), "in New York today");
}

TEST(CorrectionListMatching, ApplyingTable) {
    struct Case {
        const char* name;
        Rules rules;
        std::string text;
        std::string expected;
        std::size_t count;
    };
    // At the start of "new york new" both rules fit and the longer one wins; the last "new" then
    // matches alone, giving two. A capital in the found text raises the first letter of the meant
    // text only when the heard text is stored without one: Teh gives The for the rule teh, but the
    // for the rule Teh.
    for (const auto& c : std::vector<Case>{
             {"longer phrase first", {{"new", "knew"}, {"new york", "New York"}}, "new york new", "New York knew", 2},
             {"capital rule", {{"teh", "the"}}, "Teh end", "The end", 1},
             {"stored capital never capitalises", {{"Teh", "the"}}, "Teh end", "the end", 1},
             {"inner capital", {{"iphone", "iPhone"}}, "Iphone", "IPhone", 1},
             {"lower case found", {{"iphone", "iPhone"}}, "iphone", "iPhone", 1},
             {"same text still counted", {{"ok", "OK"}}, "OK", "OK", 1},
             {"emoji before the word", {{"teh", "the"}}, "\U0001F600 teh end", "\U0001F600 the end", 1},
             {"no entries", {}, "teh", "teh", 0},
             {"empty text", {{"teh", "the"}}, "", "", 0},
             {"pattern characters are literal", {{"c++", "C plus plus"}, {"a.b", "ab"}}, "c++ and axb and a.b",
              "C plus plus and axb and ab", 2},
         }) {
        const auto applied = list(c.rules).applyCounting(c.text);
        EXPECT_EQ(applied.text, c.expected) << c.name;
        EXPECT_EQ(applied.count, c.count) << c.name;
    }
}

TEST(CorrectionListMatching, DecodedDuplicateKeysUseTheLastEntry) {
    // asStored keeps both rules of the key foo, which the constructor would have reduced to one.
    const auto decoded = CorrectionList::asStored({{"foo", "a"}, {"Foo", "b"}});
    EXPECT_EQ(decoded.apply("foo"), "b");
    // A stored entry without a key matches nothing, not the empty text.
    EXPECT_EQ(CorrectionList::asStored({{"  ", "x"}, {"teh", "the"}}).apply("a teh"), "a the");
}

TEST(CorrectionListMatching, MatchesReportUTF16RangesAndTheRule) {
    const auto rules = list({{"teh", "the"}});
    const auto found = rules.matches("\U0001F600 Teh");
    ASSERT_EQ(found.size(), 1u);
    // The emoji takes two UTF-16 units and the space one, so the match starts at 3 and not at a
    // byte or character count. The match holds the found text, its replacement with the capital
    // applied, and the rule as stored.
    EXPECT_EQ(found[0], (CorrectionList::Match{UTF16Range{UTF16Offset{3}, 3}, "Teh", "The", Correction{"teh", "the"}}));
}

TEST(CorrectionListMatching, WithholdingAPartialPhraseAtTheEnd) {
    const auto rules = list({{"new york city", "NYC"}, {"teh", "the"}});
    struct Case {
        std::string text, expected;
    };
    // An ending that could still grow into a longer phrase is cut off together with the space
    // before it, so "New" alone leaves nothing. The comma after "new" rules out a continuation,
    // and that text comes back whole, trailing space included.
    for (const auto& c : std::vector<Case>{
             {"I live in new", "I live in"},
             {"I live in new york", "I live in"},
             {"I live in new york city", "I live in NYC"},
             {"I live in new, ", "I live in new, "},
             {"teh new", "the"},
             {"New", ""},
         }) {
        EXPECT_EQ(rules.applyWithholdingPartialMatch(c.text), c.expected) << c.text;
    }
    // Without rules nothing can be pending, so even the trailing space stays.
    EXPECT_EQ(CorrectionList().applyWithholdingPartialMatch("I live in new "), "I live in new ");
}

TEST(CorrectionListMatching, VocabularyFromMeantTexts) {
    // Meant texts that differ only in letter case yield a single word.
    EXPECT_EQ(list({{"mac os", "macos"}, {"mac o s", "macOS"}}).vocabulary(), (std::vector<std::string>{"macOS"}));
    EXPECT_EQ(list({{"x", "my AirPods"}}).vocabulary(), (std::vector<std::string>{"AirPods"}));
    // Stop words of the language are left out: "really" in English, "très"
    // in French; with both languages a word content in either is kept.
    const auto rules = list({{"a", "really tr\u00E8s Kubernetes"}, {"b", "o\u2019brien"}});
    EXPECT_EQ(rules.vocabulary("en"), (std::vector<std::string>{"tr\u00E8s", "Kubernetes", "o\u2019brien"}));
    EXPECT_EQ(rules.vocabulary("fr"), (std::vector<std::string>{"really", "Kubernetes", "o\u2019brien"}));
    EXPECT_EQ(rules.vocabularyForLanguages({"en", "fr"}),
              (std::vector<std::string>{"really", "tr\u00E8s", "Kubernetes", "o\u2019brien"}));
    // An empty set of languages must act like the call without a language.
    EXPECT_EQ(rules.vocabularyForLanguages({}), rules.vocabulary());
}

}  // namespace CorrectionListMatchingTests
}  // namespace auren
