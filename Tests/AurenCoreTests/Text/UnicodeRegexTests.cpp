/*
 * Tests UnicodeRegex from compiling a pattern through matching, groups and replacement. Matches
 * report their place both in UTF-16 units and in UTF-8 bytes, so many of the texts hold characters
 * for which the two counts differ. Options, search ranges and the errors for bad patterns and bad
 * templates are covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren {
namespace UnicodeRegexTests {

// Reduces matches to their texts, in order, so that a whole result can be compared with one list.
std::vector<std::string> texts(const std::vector<UnicodeRegex::Match>& matches) {
    std::vector<std::string> result;
    for (const auto& m : matches) result.push_back(m.text());
    return result;
}

TEST(UnicodeRegex, ReportsUTF16AndUTF8RangesAfterWideCharacters) {
    const UnicodeRegex digits("\\d+");
    const struct {
        std::string text;
        std::size_t utf16, utf8;
    } cases[] = {
        {"\u00E9 42", 2, 3},            // precomposed é: 1 unit, 2 bytes
        {"e\u0301 42", 3, 4},           // decomposed é: 2 units, 3 bytes
        {"\U0001F600 42", 3, 5},        // emoji: 2 units, 4 bytes
        {"ab 42", 3, 3},
    };
    for (const auto& c : cases) {
        const auto match = digits.firstMatch(c.text);
        ASSERT_TRUE(match.has_value()) << c.text;
        // The length is 2 in both ranges because the digits are ASCII.
        EXPECT_EQ(match->range(), (UTF16Range{UTF16Offset{c.utf16}, 2})) << c.text;
        EXPECT_EQ(match->utf8Range(), (UTF8Range{UTF8Offset{c.utf8}, 2})) << c.text;
        EXPECT_EQ(match->text(), "42");
    }
}

TEST(UnicodeRegex, FindsTheSystemsWords) {
    // An apostrophe, straight or curly, joins letters only when more letters or digits follow it.
    // A hyphen is not in the pattern, so "über-cool" gives two words.
    const UnicodeRegex words("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*");
    const std::string text = "l\u2019\u00E9t\u00E9, c'est 42 \u00FCber-cool!";
    EXPECT_EQ(texts(words.matches(text)),
              (std::vector<std::string>{"l\u2019\u00E9t\u00E9", "c'est", "42", "\u00FCber", "cool"}));
    const auto all = words.matches(text);
    // The first word and the comma with its space take 5+2 units. In bytes the curly apostrophe
    // takes three and each é two, which makes 9+2.
    EXPECT_EQ(all[1].range(), (UTF16Range{UTF16Offset{7}, 5}));
    EXPECT_EQ(all[1].utf8Range(), (UTF8Range{UTF8Offset{11}, 5}));
}

TEST(UnicodeRegex, MatchesWithoutCaseAcrossScripts) {
    const UnicodeRegex pattern("\u00E9t\u00E9", UnicodeRegex::Options{.caseInsensitive = true});
    EXPECT_TRUE(pattern.isMatched("\u00C9T\u00C9"));
    EXPECT_FALSE(UnicodeRegex("\u00E9t\u00E9").isMatched("\u00C9T\u00C9"));
    // The lookbehind needs white space before the capital, so "Hello" at the start of the text
    // does not match.
    EXPECT_TRUE(UnicodeRegex("(?<=\\s)\\p{Lu}\\w+").isMatched("say Hello"));
    EXPECT_FALSE(UnicodeRegex("(?<=\\s)\\p{Lu}\\w+").isMatched("Hello"));
}

TEST(UnicodeRegex, ReportsGroupsThatTookNoPart) {
    const UnicodeRegex pattern("(?<word>\\p{L}+)(?:-(\\d+))?");
    const auto match = pattern.firstMatch("\u00E9t\u00E9");
    ASSERT_TRUE(match.has_value());
    // Entry 0 is the whole match, so the list holds one more than groupCount reports.
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(match->group(1)->text, "\u00E9t\u00E9");
    // A group that was skipped is absent, which keeps it apart from one that matched empty text.
    EXPECT_FALSE(match->group(2).has_value());
    EXPECT_EQ(pattern.groupCount(), 2u);
    EXPECT_EQ(pattern.groupIndex("word"), 1u);
    EXPECT_EQ(pattern.groupIndex("other"), std::nullopt);
}

TEST(UnicodeRegex, SearchesOnlyWithinARange) {
    const UnicodeRegex start("^\\w+");
    // The range starts after "😀 ", at UTF-16 offset 3; its start is an anchor.
    const auto match = start.firstMatch("\U0001F600 one two", UTF16Range{UTF16Offset{3}, 7});
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->text(), "one");
    // Offsets count from the start of the whole text, not of the range: four bytes of emoji and
    // one space.
    EXPECT_EQ(match->utf8Range().location, UTF8Offset{5});
    // The range covers units 4 to 8, "two t", so the last match ends at the range's edge instead
    // of taking all of "three".
    EXPECT_EQ(texts(UnicodeRegex("\\w+").matches("one two three", UTF16Range{UTF16Offset{4}, 5})),
              (std::vector<std::string>{"two", "t"}));
}

TEST(UnicodeRegex, ReplacesWithGroupReferences) {
    const UnicodeRegex pattern("(\\p{L}+)@(\\p{L}+)");
    // The space between the two matches is copied through unchanged.
    EXPECT_EQ(pattern.replacingMatches("\u00E9@b c@d", "$2.$1"), "b.\u00E9 d.c");
    // \s also matches the no-break space, so both runs shrink to one plain space.
    EXPECT_EQ(UnicodeRegex("\\s+").replacingMatches("a  b\u00A0\u00A0c", " "), "a b c");
    // The pattern has only two groups, and a reference to a seventh is an error, not empty text.
    EXPECT_THROW(pattern.replacingMatches("a@b", "$7"), AurenError);
}

TEST(UnicodeRegex, TreatsLiteralPatternsAsText) {
    // Read as a regular expression, this pattern would not compile because of its open bracket.
    const UnicodeRegex literal("a.b(", UnicodeRegex::Options{.ignoreMetacharacters = true});
    EXPECT_TRUE(literal.isMatched("xa.b(y"));
    EXPECT_FALSE(literal.isMatched("axb("));
    EXPECT_TRUE(UnicodeRegex("\\d+").matchesEntirely("123"));
    // The digits alone would satisfy a search; here the trailing "a" must make the match fail.
    EXPECT_FALSE(UnicodeRegex("\\d+").matchesEntirely("123a"));
}

TEST(UnicodeRegex, RefusesAnInvalidPattern) {
    // A try block gives access to the error's kind and message, which EXPECT_THROW would not.
    try {
        UnicodeRegex("(unclosed");
        FAIL() << "compiled";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        // The message must quote the pattern that was refused.
        EXPECT_NE(std::string(error.what()).find("(unclosed"), std::string::npos);
    }
}

}  // namespace UnicodeRegexTests
}  // namespace auren
