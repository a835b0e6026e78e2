#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"

namespace auren {
namespace {

// Judging text per character looks at each character's first code point: a
// space carrying a combining mark is white space, a letter's marks go with it.
TEST(Graphemes, JudgesEachCharacterByItsFirstCodePoint) {
    struct Case {
        std::string text;
        bool blank;
        bool letterOrNumber;
    };
    const std::vector<Case> cases{
        {"", true, false},
        {" \t\n\u00A0\u2028", true, false},
        {" \u0301", true, false},          // a space with a combining mark
        {"\u200B", false, false},          // a zero-width space lacks White_Space
        {"?!", false, false},
        {"\u2014 \u2026", false, false},   // a dash and an ellipsis
        {"  x ", false, true},
        {"\u00BD", false, true},           // a fraction has a numeric type
        {"\u4E94", false, true},           // an ideograph with a numeric value
        {"e\u0301", false, true},
        {"\xFF", false, false},            // ill-formed bytes are neither
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Graphemes::isBlank(c.text), c.blank) << c.text;
        EXPECT_EQ(Graphemes::hasLetterOrNumber(c.text), c.letterOrNumber) << c.text;
    }
}

TEST(Graphemes, FiltersAndVisitsWholeCharacters) {
    const auto isLatinSmall = [](char32_t c) { return c >= U'a' && c <= U'z'; };
    EXPECT_EQ(Graphemes::filtered("e\u0301-b\u0327!", +isLatinSmall), "e\u0301b\u0327");
    EXPECT_TRUE(Graphemes::any("1, b", +isLatinSmall));
    EXPECT_FALSE(Graphemes::any("\u00E9", +isLatinSmall));

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    Graphemes::forEach("a\r\n\U0001F44D\U0001F3FDz", [&](std::size_t start, std::size_t end) {
        ranges.emplace_back(start, end);
        return ranges.size() < 3;
    });
    EXPECT_EQ(ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 3}, {3, 11}}));
}

}  // namespace
}  // namespace auren
