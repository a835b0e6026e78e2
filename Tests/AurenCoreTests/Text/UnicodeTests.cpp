#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/Unicode.hpp"

namespace auren {
namespace UnicodeTests {

const std::string precomposedEte = "\u00C9t\u00E9";     // "Été", 2 precomposed letters
const std::string decomposedEte = "E\u0301te\u0301";    // the same with combining acute accents

TEST(Unicode, ComposedAndDecomposedFormsAreEqual) {
    ASSERT_NE(precomposedEte, decomposedEte);
    EXPECT_TRUE(Unicode::canonicallyEqual(precomposedEte, decomposedEte));
    EXPECT_EQ(Unicode::nfc(decomposedEte), precomposedEte);
    EXPECT_EQ(Unicode::nfd(precomposedEte), decomposedEte);
    EXPECT_FALSE(Unicode::canonicallyEqual(precomposedEte, "Ete"));
    // Compatibility forms are not canonical: the "fi" ligature stays apart.
    EXPECT_FALSE(Unicode::canonicallyEqual("\uFB01", "fi"));
}

TEST(Unicode, MapsCaseOneCodePointAtATime) {
    const struct {
        std::string text, lower, upper;
    } cases[] = {
        {"Hello World", "hello world", "HELLO WORLD"},
        {"Stra\u00DFe", "stra\u00DFe", "STRASSE"},                       // sharp s upper-cases to two letters
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3", "\u039F\u0394\u039F\u03A3"},  // no final sigma
        {"\u0130", "i\u0307", "\u0130"},                                 // dotted capital I, no Turkish rule
        {"\u00E9t\u00E9", "\u00E9t\u00E9", "\u00C9T\u00C9"},
        {"a\xFF" "b", "a\xFF" "b", "A\xFF" "B"},                         // ill-formed bytes kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::lowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(Unicode::uppercased(c.text), c.upper) << c.text;
    }
}

TEST(Unicode, FoldsCaseAndDiacritics) {
    const std::pair<std::string, std::string> cases[] = {
        {precomposedEte, "ete"},
        {decomposedEte, "ete"},
        {"ETE", "ete"},
        {"Stra\u00DFe", "strasse"},
        {"\u00C5ngstr\u00F6m", "angstrom"},
        {"Cr\u00E8me Br\u00FBl\u00E9e", "creme brulee"},
        {"\u00D8re", "\u00F8re"},  // a letter of its own, not a letter with a mark
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Unicode::folded(text), expected) << text;
    EXPECT_EQ(Unicode::folded("\u00C9T\u00C9"), Unicode::folded("\u00E9t\u00E9"));
}

TEST(Unicode, NameKeysMatchNamesAcrossSpacingCaseMarksAndWidth) {
    const struct {
        std::string name;
        std::optional<std::string> key;
    } cases[] = {
        {"", std::nullopt},
        {" \t\r\n\u2028\u3000", std::nullopt},
        {"\x01\x1F\u0085", std::nullopt},
        {"  Anna\t \u00A0Smith\n", "anna smith"},
        {"Anna\x07Smith", "anna smith"},
        {precomposedEte, "ete"},
        {decomposedEte, "ete"},
        {"\uFF25\uFF4C\uFF4F\uFF44\uFF49\uFF45", "elodie"},  // full-width letters
        // Half-width katakana widen; the voicing mark is a combining mark
        // and goes like an accent.
        {"\uFF76\uFF9E", "\u30AB"},
        {"\uFB01ona", "fiona"},                                     // a compatibility ligature
        {"Stra\u00DFe", "strasse"},
        {"jean-luc", "jean-luc"},
        {"\u00D8ystein 2", "\u00F8ystein 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::nameKey(c.name), c.key) << c.name;
        if (c.key) {
            EXPECT_EQ(Unicode::nameKey(*c.key), c.key) << "a key is its own key: " << *c.key;
        }
    }
    EXPECT_NE(Unicode::nameKey("jean-luc"), Unicode::nameKey("jean luc"));
}

TEST(Unicode, CharacterSetsFollowTheGeneralCategories) {
    const struct {
        char32_t c;
        bool whitespace, newline, whitespaceOrNewline, punctuation;
    } cases[] = {
        {U' ', true, false, true, false},
        {U'\t', true, false, true, false},
        {U'\n', false, true, true, false},
        {U'\r', false, true, true, false},
        {0x00A0, true, false, true, false},   // no-break space
        {0x2009, true, false, true, false},   // thin space
        {0x0085, false, true, true, false},
        {0x2028, false, true, true, false},
        {0x200B, false, false, false, false},  // zero width space is a format character
        {U'a', false, false, false, false},
        {U'.', false, false, false, true},
        {U'\u00BF', false, false, false, true},  // inverted question mark
        {U'\u2014', false, false, false, true},  // em dash
        {U'\u00AB', false, false, false, true},  // guillemet
        {U'_', false, false, false, true},
        {U'$', false, false, false, false},      // a currency symbol, not punctuation
        {U'+', false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::isWhitespace(c.c), c.whitespace) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(Unicode::isNewline(c.c), c.newline) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(Unicode::isWhitespaceOrNewline(c.c), c.whitespaceOrNewline) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(Unicode::isPunctuation(c.c), c.punctuation) << std::hex << static_cast<unsigned>(c.c);
    }
    EXPECT_TRUE(Unicode::isLetter(U'\u00E9'));
    EXPECT_FALSE(Unicode::isLetter(U'1'));
    EXPECT_TRUE(Unicode::isNumber(U'\u00BD'));        // one half
    EXPECT_FALSE(Unicode::isDecimalDigit(U'\u00BD'));
    EXPECT_TRUE(Unicode::isDecimalDigit(U'\u0663'));  // Arabic-Indic three
    EXPECT_TRUE(Unicode::isUppercase(U'\u00C9'));
    EXPECT_FALSE(Unicode::isUppercase(U'\u00E9'));
}

TEST(Unicode, TrimsWhitespaceAndLineBreaks) {
    EXPECT_EQ(Unicode::trimmedWhitespace("\u00A0 hi there\n\t\u2028"), "hi there");
    EXPECT_EQ(Unicode::trimmedWhitespace(" \n "), "");
    EXPECT_EQ(Unicode::trimmedWhitespace(""), "");
    EXPECT_EQ(Unicode::trimmed("...\u00BFqu\u00E9?!", &Unicode::isPunctuation), "qu\u00E9");
}

TEST(Unicode, SearchFormDropsMarksBeforeFoldingAndStaysDecomposed) {
    const std::pair<std::string, std::string> cases[] = {
        {precomposedEte, "ete"},
        {"Stra\u00DFe", "strasse"},
        {"\u1FB3", "\u03B1"},               // alpha with ypogegrammeni: the mark goes, no iota appears
        {"\uD55C", "\u1112\u1161\u11AB"},  // a Hangul syllable stays as its jamo
        {"\u0301", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Unicode::foldedForSearch(text), expected) << text;
    EXPECT_NE(Unicode::foldedForSearch("\uD55C").find(Unicode::foldedForSearch("\uD558")), std::string::npos);
}

TEST(Unicode, CaseFoldingKeepsMarksAndForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"Stra\u00DFe", "strasse"},
        {"STRASSE", "strasse"},
        {"\u00C9T\u00C9", "\u00E9t\u00E9"},    // precomposed stays precomposed
        {"E\u0301", "e\u0301"},                  // the mark stays
        {"\u03A3\u03C2", "\u03C3\u03C3"},        // both sigmas fold alike
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Unicode::caseFolded(text), expected) << text;
}

TEST(Unicode, WidthFoldingMakesFullAndHalfWidthFormsOrdinary) {
    const std::pair<std::string, std::string> cases[] = {
        {"\uFF21\uFF42\uFF43\uFF11", "Abc1"},      // full-width letters and digit, case kept
        {"\uFF76\uFF9E", "\u30AB\u3099"},          // half-width katakana and its voicing mark
        {"a\u3000b", "a b"},                         // the ideographic space is a wide space
        {"\uFB01 \u00C9 \u2460", "\uFB01 \u00C9 \u2460"},  // other compatibility forms stay
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Unicode::widthFolded(text), expected) << text;
}

TEST(Unicode, SymbolsAreGeneralCategoryS) {
    for (const char32_t c : {U'$', U'+', U'^', U'\u00A9', U'\uFFFD'}) EXPECT_TRUE(Unicode::isSymbol(c)) << std::hex << static_cast<unsigned>(c);
    for (const char32_t c : {U'.', U'-', U'a', U'1', U' '}) EXPECT_FALSE(Unicode::isSymbol(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace UnicodeTests
}  // namespace auren
