/*
 * Checks how two texts are compared word by word: cutting a text into byte ranges, normalizing the
 * words, matching them, grouping the unmatched ones into changes and wording those changes for
 * people. Small builders make long or alternating texts, and a table sends its cases through one
 * loop in which a case is checked only for the results it states. The remaining tests look at the
 * match sets, the changed ranges, small description limits, the JSON form and white space. The
 * tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren {
namespace WordDiffTests {

using WordDiff::Change;

}  // namespace WordDiffTests

namespace WordDiff {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of Change. In the test namespace it would not be found, and a failed comparison would show the
// value in a generic form.
void PrintTo(const Change& change, std::ostream* out) { *out << '{' << change.from << " -> " << change.to << '}'; }
}  // namespace WordDiff

namespace WordDiffTests {

// Builds "w0 w1 w2 " with a trailing space; numberedWords(3, 1) gives "w0 inserted w1 w2 ". The
// inserted word comes on top of count, so that text has four words. The default position is never
// reached by the loop, which means no insertion.
std::string numberedWords(std::size_t count, std::size_t insertNewAt = SIZE_MAX) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == insertNewAt) text += "inserted ";
        text += 'w';
        text += std::to_string(i);
        text += ' ';
    }
    return text;
}

// Separate changed words between unchanged ones: "a0 k a1 k ..." against "b0 k b1 k ...".
std::string alternating(char letter, std::size_t count) {
    // The unchanged "k" keeps neighbouring changes from merging into one stretch, so count changed
    // words give count separate changes.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += letter;
        text += std::to_string(i);
        text += " k ";
    }
    return text;
}

// Ranges are half-open byte offsets, so the length for substr is upperBound minus lowerBound. The
// text is cut from the original and keeps its capitals and punctuation.
std::vector<std::string> wordTexts(const std::string& text) {
    std::vector<std::string> texts;
    for (const auto& range : WordDiff::words(text)) {
        texts.push_back(text.substr(range.lowerBound, range.upperBound - range.lowerBound));
    }
    return texts;
}

// An expectation left unset is not checked, which differs from an empty vector or string: those
// demand an empty result. The table uses designated initializers, so new cases must name the
// fields in the order declared here.
struct DiffCase {
    const char* name;
    std::string from;
    std::string to;
    std::optional<std::vector<std::string>> wordsOfFrom = {};  // texts of words(in: from)
    std::optional<std::vector<std::string>> normalOfFrom = {};
    // The expected values fit the larger of the two unmatched totals, not their sum: the swapped
    // words "x y" and "y x" leave one word over on each side and count as 1.
    std::optional<std::int64_t> count = {};
    std::optional<std::vector<Change>> changes = {};
    std::optional<std::string> description = {};  // describe(changes, 20)
    // Only the tail is compared, for descriptions too long to write out in the table.
    std::optional<std::string> descriptionEnd = {};
};

TEST(WordDiff, CasesPassAsOneTable) {
    // The two long cases sit on either side of the size limit. With 2000 words on the longer side
    // the insertion is found and counts 1. With 2000 against 2001 words, position decides: only
    // "w0" lines up, the insertion shifts the rest, and 2000 words of the new text stay unmatched.
    const std::vector<DiffCase> cases = {
        {.name = "punctuation and capitals are not words",
         .from = "Hello, World!",
         .to = "",
         .normalOfFrom = std::vector<std::string>{"hello", "world"}},
        {.name = "only spaces, dashes and exclamation marks",
         .from = "  - !! \u2014 -- ",
         .to = "",
         .wordsOfFrom = std::vector<std::string>{},
         .normalOfFrom = std::vector<std::string>{}},
        {.name = "inner apostrophes and hyphens stay",
         .from = "Don't e-mail",
         .to = "",
         .normalOfFrom = std::vector<std::string>{"don't", "e-mail"}},
        {.name = "words are the runs between spaces and line breaks",
         .from = "alpha   \n beta",
         .to = "",
         .wordsOfFrom = std::vector<std::string>{"alpha", "beta"}},
        {.name = "capitals and end punctuation change nothing",
         .from = "Hello, world. It's fine!",
         .to = "hello world it's FINE",
         .count = 0,
         .changes = std::vector<Change>{},
         .description = ""},
        {.name = "one replaced word",
         .from = "a b c",
         .to = "a x c",
         .count = 1,
         .changes = std::vector<Change>{{"b", "x"}},
         .description = "\u201Cb\u201D \u2192 \u201Cx\u201D"},
        {.name = "two added words",
         .from = "a b",
         .to = "a b c d",
         .count = 2,
         .changes = std::vector<Change>{{"", "c d"}},
         .description = "added \u201Cc d\u201D"},
        {.name = "from the empty text",
         .from = "",
         .to = "x y",
         .count = 2,
         .changes = std::vector<Change>{{"", "x y"}},
         .description = "added \u201Cx y\u201D"},
        {.name = "swapped words: the tie gives up the old word first",
         .from = "x y",
         .to = "y x",
         .count = 1,
         .changes = std::vector<Change>{{"x", ""}, {"", "x"}},
         .description = "removed \u201Cx\u201D; added \u201Cx\u201D"},
        {.name = "a change keeps its punctuation as written",
         .from = "Hello, world.",
         .to = "Hello, there.",
         .count = 1,
         .changes = std::vector<Change>{{"world.", "there."}},
         .description = "\u201Cworld.\u201D \u2192 \u201Cthere.\u201D"},
        {.name = "a stretch spans the spaces between its words",
         .from = "keep  one   two keep",
         .to = "keep keep",
         .count = 2,
         .changes = std::vector<Change>{{"one   two", ""}},
         .description = "removed \u201Cone   two\u201D"},
        {.name = "a lone dash is no word",
         .from = "a - b",
         .to = "a b",
         .count = 0,
         .changes = std::vector<Change>{}},
        {.name = "2000 words are still compared fully",
         .from = numberedWords(1999),
         .to = numberedWords(1999, 1),
         .count = 1,
         .changes = std::vector<Change>{{"", "inserted"}}},
        {.name = "2001 words on one side are compared by position",
         .from = numberedWords(2000),
         .to = numberedWords(2000, 1),
         .count = 2000},
        {.name = "25 changes described with limit 20",
         .from = alternating('a', 25),
         .to = alternating('b', 25),
         .count = 25,
         .descriptionEnd = "\u201Ca19\u201D \u2192 \u201Cb19\u201D; 5 more"},
        {.name = "3 changes have no count of the rest",
         .from = alternating('a', 3),
         .to = alternating('b', 3),
         .count = 3,
         .description = "\u201Ca0\u201D \u2192 \u201Cb0\u201D; \u201Ca1\u201D \u2192 \u201Cb1\u201D; "
                        "\u201Ca2\u201D \u2192 \u201Cb2\u201D"},
        {.name = "a final capital sigma lower-cases like any sigma",
         .from = "\u039F\u0394\u039F\u03A3",
         .to = "\u03BF\u03B4\u03BF\u03C3",
         .count = 0},
        {.name = "canonically equivalent words are equal",
         .from = "caf\u00E9",
         .to = "cafe\u0301",
         .count = 0},
        {.name = "no-break spaces separate words",
         .from = "one\u00A0two",
         .to = "one two",
         .wordsOfFrom = std::vector<std::string>{"one", "two"},
         .count = 0},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wordsOfFrom) { EXPECT_EQ(wordTexts(c.from), *c.wordsOfFrom); }
        if (c.normalOfFrom) { EXPECT_EQ(WordDiff::normalized(c.from), *c.normalOfFrom); }
        if (c.count) { EXPECT_EQ(WordDiff::changedWordCount(c.from, c.to), *c.count); }
        // Computed for all cases, since the list itself and both description checks use it.
        const auto changes = WordDiff::changes(c.from, c.to);
        if (c.changes) { EXPECT_EQ(changes, *c.changes); }
        if (c.description) { EXPECT_EQ(WordDiff::describe(changes, 20), *c.description); }
        if (c.descriptionEnd) {
            const std::string description = WordDiff::describe(changes, 20);
            // Without this guard a description shorter than the expected end would make the
            // unsigned subtraction below wrap, and substr would throw. A failure here leaves the
            // whole test, so later cases do not run.
            ASSERT_GE(description.size(), c.descriptionEnd->size());
            EXPECT_EQ(description.substr(description.size() - c.descriptionEnd->size()), *c.descriptionEnd);
        }
    }
}

// Both "x" and "y" are common subsequences of length one here. Giving up the old text's first word
// leaves "y" matched, at index 1 of the old words and index 0 of the new ones.
TEST(WordDiff, MatchingReportsTheTieRuleAndPositionalFallback) {
    const auto swapped = WordDiff::lcsMatches({"x", "y"}, {"y", "x"});
    EXPECT_EQ(swapped.a, (std::set<std::size_t>{1}));
    EXPECT_EQ(swapped.b, (std::set<std::size_t>{0}));

    EXPECT_EQ(WordDiff::lcsMatches({}, {"a"}), WordDiff::Matches{});

    // One side above 2000 words is enough for the fallback, however short the other is. Positions
    // 0 and 2 hold "w" on both sides, position 1 has "w" against "v", and positions from 3 on have
    // no partner. Matching by position also makes both index sets equal.
    std::vector<std::string> a(2001, "w");
    std::vector<std::string> b(1, "w");
    b.push_back("v");
    b.push_back("w");
    const auto positional = WordDiff::lcsMatches(a, b);
    EXPECT_EQ(positional.a, (std::set<std::size_t>{0, 2}));
    EXPECT_EQ(positional.a, positional.b);
}

TEST(WordDiff, ChangedRangesPointAtTheUnmatchedWords) {
    const std::string text = "The quick  brown, fox";
    // The ranges refer to the first text. "The" and "brown," match despite the capital and the
    // comma, and the double space does not matter, so only "quick" is left.
    const auto ranges = WordDiff::changedRanges(text, "the slow brown fox");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(text.substr(ranges[0].lowerBound, ranges[0].upperBound - ranges[0].lowerBound), "quick");

    // The first letter takes two bytes in UTF-8, so the four-letter word ends at 5, the space is
    // byte 5 and the next word covers 6 to 11.
    const std::string accented = "\u00DCber alles";
    const auto words = WordDiff::words(accented);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (WordDiff::Range{0, 5}));  // byte offsets of UTF-8 text
    EXPECT_EQ(words[1], (WordDiff::Range{6, 11}));
}

// The limit counts changes, not words. With limit 1 the other two become "2 more"; with limit 3
// the list fits exactly and no rest is mentioned. The three changes also show the three wordings:
// replaced, added and removed.
TEST(WordDiff, DescribeWithSmallLimits) {
    const std::vector<Change> changes{{"a", "b"}, {"", "c"}, {"d", ""}};
    EXPECT_EQ(WordDiff::describe(changes, 1), "\u201Ca\u201D \u2192 \u201Cb\u201D; 2 more");
    EXPECT_EQ(WordDiff::describe(changes, 3),
              "\u201Ca\u201D \u2192 \u201Cb\u201D; added \u201Cc\u201D; removed \u201Cd\u201D");
    EXPECT_EQ(WordDiff::describe({}, 6), "");
}

TEST(WordDiff, ChangeJSONHasBothKeys) {
    // An empty side is still written as a key, and the slash stays unescaped. Reading ignores
    // unknown keys but needs both known ones.
    EXPECT_EQ(AurenJSON::encode(Change{"", "x/y"}, false), R"({"from":"","to":"x/y"})");
    EXPECT_EQ(AurenJSON::decode<Change>(R"({"from":"a","to":"b","other":1})"), (Change{"a", "b"}));
    EXPECT_THROW(AurenJSON::decode<Change>(R"({"from":"a"})"), JSONDecodingError);
}

// Words are the runs of `\S+`: every white-space character separates them,
// the vertical tab and next line (U+0085) too.
TEST(WordDiff, EveryWhiteSpaceCharacterSeparatesWords) {
    for (const std::string space : {"\v", "\u0085", "\u2028", "\u00A0", "\u3000", "\t", "\r\n"}) {
        const std::string text = "one" + space + "two";
        EXPECT_EQ(WordDiff::normalized(text), (std::vector<std::string>{"one", "two"})) << text;
        // The separator's length in bytes moves the second word: a three-byte U+2028 puts it at 6
        // to 9. "\r\n" is two separators in a row and still yields no empty word between them.
        EXPECT_EQ(WordDiff::words(text),
                  (std::vector<WordDiff::Range>{{0, 3}, {3 + space.size(), 6 + space.size()}}))
            << text;
    }
    // The zero-width space does not count as white space in Unicode, so the text stays one word.
    EXPECT_EQ(WordDiff::normalized("one\u200Btwo"), (std::vector<std::string>{"one\u200Btwo"}));
}

}  // namespace WordDiffTests
}  // namespace auren
