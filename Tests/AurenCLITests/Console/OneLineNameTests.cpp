/*
 * Runs oneLineName over a table of names and compares whole strings. A run of line breaks and tabs
 * becomes one space between words and nothing at either end, while ordinary spaces and other
 * characters come through unchanged.
 */
#include "AurenCLI/Console/OneLineName.hpp"

#include <gtest/gtest.h>

#include <string>

namespace auren {
namespace OneLineNameTests {

TEST(OneLineName, BreaksAndTabsBecomeOneSpaceAndEverythingElseStays) {
    struct Case {
        const char* name;
        std::string text;
        std::string line;
    };
    // U+2027 and U+202A are E2 80 A7 and E2 80 AA in UTF-8, right beside the separators E2 80 A8
    // and E2 80 A9, so all three bytes must be compared.
    const Case cases[] = {
        {"a line break and two tabs", "a\nb\t\tc", "a b c"},
        {"carriage return and line feed together", "a\r\nb", "a b"},
        {"every break of its own", "a\vb\fc\rd", "a b c d"},
        {"next line, line and paragraph separators", "a\u0085b\u2028c\u2029d", "a b c d"},
        {"breaks at both ends vanish", "\n\t a b \r\n", " a b "},
        {"a run of mixed breaks is one space", "a\n\u2028\r\n\t\u0085b", "a b"},
        {"spaces are kept, runs too", "  a   b  ", "  a   b  "},
        {"other white space is kept", "a\u00A0b\u2003c", "a\u00A0b\u2003c"},
        {"characters that only share a lead byte are kept", "\u00E9\u2027\u202A", "\u00E9\u2027\u202A"},
        {"nothing but breaks", "\n\t\u2029", ""},
        {"empty", "", ""},
        {"a cut-off sequence at the end is kept", std::string("a\xE2\x80"), std::string("a\xE2\x80")},
    };
    for (const auto& c : cases) EXPECT_EQ(oneLineName(c.text), c.line) << c.name;
}

}  // namespace OneLineNameTests
}  // namespace auren
