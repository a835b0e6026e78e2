/*
 * Covers three text helpers for messages: shownInput, which escapes and shortens a piece of input,
 * withoutControlCharacters, which escapes without shortening, and parenthesized, which sets a
 * sentence in brackets.
 */
#include "AurenCore/Text/ShownInput.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/Parenthesized.hpp"

namespace auren {
namespace ShownInputTests {

TEST(ShownInput, QuotesAtMostEightyCharactersWithTheirControlsEscaped) {
    const std::string eighty(80, 'x');
    const std::string accented = "\u00e9";  // two bytes, one character
    std::string accentedRun;
    for (int i = 0; i < 81; ++i) accentedRun += accented;
    std::string accentedEighty;
    for (int i = 0; i < 80; ++i) accentedEighty += accented;
    // The limit counts characters of the input, not of the escaped result. After 79 x's, the first
    // escape byte is the 80th character and appears in full as \x1B, and the second is replaced by
    // the ellipsis. Split literals such as "a\x7f" "b" keep the hex escape from swallowing the
    // next letter.
    const struct {
        const char* name;
        std::string input;
        std::string shown;
    } cases[] = {
        {"plain", "fr-CA", "fr-CA"},
        {"exactly the limit", eighty, eighty},
        {"one past the limit", eighty + "y", eighty + "\u2026"},
        {"characters, not bytes, count", accentedRun, accentedEighty + "\u2026"},
        {"terminal escapes", "\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {"line breaks and tabs", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"delete and a C1 control", "a\x7f" "b\u009bc", "a\\x7Fb\\u{9B}c"},
        {"bytes that are not UTF-8", "a\xff\xc3(b", "a\\xFF\\xC3(b"},
        {"an escape counts as one character", std::string(79, 'x') + "\x1b\x1b", std::string(79, 'x') + "\\x1B\u2026"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shownInput(c.input), c.shown) << c.name;
}

TEST(ShownInput, AWholeMessageKeepsItsLineFeedsAndIsNotCut) {
    // 200 characters are well past the 80 that shownInput keeps. The tab is still escaped; only
    // the line feed passes unchanged.
    const std::string longLine(200, 'z');
    EXPECT_EQ(withoutControlCharacters("first\nsecond\x1b[2J\t" + longLine), "first\nsecond\\x1B[2J\\t" + longLine);
}

TEST(Parenthesized, DropsTheSentencesOwnFullStop) {
    const struct {
        std::string sentence;
        std::string set;
    } cases[] = {
        {"The hub did not send it (HTTP 403, 53 bytes).", "(The hub did not send it (HTTP 403, 53 bytes))"},
        {"weights unreadable", "(weights unreadable)"},
        {"", "()"},
    };
    // Only the final full stop goes, so the sentence's own closing bracket stays and two brackets
    // end the first result.
    for (const auto& c : cases) EXPECT_EQ(parenthesized(c.sentence), c.set) << c.sentence;
}

}  // namespace ShownInputTests
}  // namespace auren
