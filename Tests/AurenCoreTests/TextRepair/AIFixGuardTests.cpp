/*
 * Checks the text helpers that the guard is built from: cleaning a reply of wrapping, carrying
 * edges and capitals from one text to another, splitting text into words and gaps, and classing
 * words and marks. The helpers are called directly on short strings, with no state between tests.
 * Words and gaps belong together: a text of n words has n + 1 gaps, and the marks are read from
 * those gaps.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuard.hpp"

namespace auren {
namespace AIFixGuardTests {

using Strings = std::vector<std::string>;

// A label or quotes go only if the original does not begin with them too, so text that really
// starts with "Text:" keeps one label. A lone quote is no pair and stays. Straight quotes around
// curly ones both go, but curly around straight lose only the outer pair, so the order of the two
// kinds matters.
TEST(AIFixGuard, Sanitizing) {
    struct Case {
        std::string reply, original, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"Text: hello", "hello", "hello"},
             {"Text: hello", "text: hello", "Text: hello"},
             {"Text: Text: hello", "Text: hello", "Text: hello"},
             {"  \"hello\"\n", "hello", "hello"},
             {"\"hello\"", "\"hello\" she said", "\"hello\""},
             {"\"", "x", "\""},
             {"\"\u201Chello\u201D\"", "hello", "hello"},
             {"\u201C\"hello\"\u201D", "hello", "\"hello\""},
             {"hello", "hello", "hello"},
         }) {
        EXPECT_EQ(AIFixGuard::sanitized(c.reply, c.original), c.expected) << c.reply << " / " << c.original;
    }
}

// The first text is the one being replaced and the second its replacement. The start comes from
// the first: its spaces stay, the replacement's opening quote goes, and "The" becomes "the" after
// "so". The flag picks the ending: false keeps the old full stop, true takes the new text's
// ending, even if that is nothing. A first text without words gives the replacement as it is.
TEST(AIFixGuard, KeepingEdgesAndCase) {
    EXPECT_EQ(AIFixGuard::keepingEdges("so, the plan.", "The plan", false), "the plan.");
    EXPECT_EQ(AIFixGuard::keepingEdges("so, the plan.", "The plan", true), "the plan");
    EXPECT_EQ(AIFixGuard::keepingEdges("  hello there.", "\"Hello there!\"", true), "  hello there!\"");
    EXPECT_EQ(AIFixGuard::keepingEdges("...", "fixed", true), "fixed");

    struct Case {
        std::string source, target, expected;
    };
    // Only the first letter follows the source, and only where its case means something. "IPhone"
    // has a further capital and "I" is always a capital, so both stay; an empty source or a digit
    // has no case to pass on.
    for (const auto& c : std::vector<Case>{
             {"apple", "IPhone", "IPhone"},
             {"so", "I", "I"},
             {"so", "I'm", "I'm"},
             {"Hello", "world", "World"},
             {"hello", "World", "world"},
             {"", "World", "World"},
             {"1", "word", "word"},
         }) {
        EXPECT_EQ(AIFixGuard::keepingCase(c.source, c.target), c.expected) << c.source << " / " << c.target;
    }
}

TEST(AIFixGuard, Tokens) {
    // The raw words keep the text's own spelling, while the compared words are lowercase with a
    // straight apostrophe. The hyphen falls into a gap, and it marks both "e" and "mail" as
    // structured.
    const AIFixGuard::Tokens apostrophes("don\u2019t e-mail Paris", std::nullopt, false);
    EXPECT_EQ(apostrophes.raw, (Strings{"don\u2019t", "e", "mail", "Paris"}));
    EXPECT_EQ(apostrophes.words, (Strings{"don't", "e", "mail", "paris"}));
    EXPECT_EQ(apostrophes.gaps, (Strings{"", " ", "-", " ", ""}));
    EXPECT_EQ(apostrophes.structured, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(apostrophes.names, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(apostrophes.frozen.size(), 4u);

    // Text without a word is not lost: it becomes the single gap.
    const AIFixGuard::Tokens none(" -- ", std::nullopt, false);
    EXPECT_TRUE(none.words.empty());
    EXPECT_EQ(none.gaps, (Strings{" -- "}));

    // A digit, an inner capital or a slash between words makes a word structured; brackets and a
    // comma around "hello" do not.
    const AIFixGuard::Tokens symbols("see mp3 (hello), iPhone path/to", std::nullopt, false);
    EXPECT_EQ(symbols.structured, (std::vector<bool>{false, true, false, true, true, true}));
}

// At a sentence start a capital proves little, so "The", "Okay" and "Jo" are not taken for names
// there, though "Paris" and "Tom" are. "I" and its contractions are capitals by spelling and count
// as no name in any position.
TEST(AIFixGuard, Names) {
    struct Case {
        std::string word;
        bool startsSentence;
        bool name;
    };
    for (const auto& c : std::vector<Case>{
             {"Paris", false, true},
             {"Paris", true, true},
             {"Tom", true, true},
             {"The", true, false},
             {"Okay", true, false},
             {"Never", true, false},
             {"Twenty", true, false},
             {"Jo", true, false},
             {"I", false, false},
             {"I'm", false, false},
             {"McIntyre", true, true},
             {"paris", false, false},
         }) {
        EXPECT_EQ(AIFixGuard::isName(c.word, c.startsSentence, std::nullopt), c.name) << c.word;
    }
    EXPECT_TRUE(AIFixGuard::isCapitalized("Paris"));
    EXPECT_FALSE(AIFixGuard::isCapitalized("I\u2019d"));
    EXPECT_FALSE(AIFixGuard::isCapitalized(""));
}

TEST(AIFixGuard, GapsAndMarks) {
    EXPECT_TRUE(AIFixGuard::endsSentence(". "));
    EXPECT_TRUE(AIFixGuard::endsSentence("\n"));
    EXPECT_FALSE(AIFixGuard::endsSentence(", "));
    EXPECT_FALSE(AIFixGuard::endsSentence(""));
    // Commas and spaces carry no structure and vanish, while full stops, hyphens and line breaks
    // remain.
    EXPECT_EQ(AIFixGuard::structural(", "), "");
    EXPECT_EQ(AIFixGuard::structural(". "), ".");
    EXPECT_EQ(AIFixGuard::structural(" - "), "-");
    EXPECT_EQ(AIFixGuard::structural(".\n\n"), ".\n\n");
    const auto marksOf = [](const std::string& text) {
        return AIFixGuard::marks(AIFixGuard::Tokens(text, std::nullopt, false).gaps);
    };
    // A full stop at the very end does not count, so adding one to a reply leaves the marks equal;
    // a stop inside the text does count.
    EXPECT_NE(marksOf("Yes. No"), marksOf("Yes, no!"));
    EXPECT_EQ(marksOf("Yes no."), marksOf("Yes no"));
    EXPECT_EQ(AIFixGuard::marks({"?!"}), (Strings{"?!", ""}));
}

}  // namespace AIFixGuardTests
}  // namespace auren
