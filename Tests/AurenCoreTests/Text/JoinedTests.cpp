/*
 * Exercises joined with plain strings and with a projection that picks the text out of each
 * element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/Joined.hpp"

namespace auren {
namespace JoinedTests {

TEST(Joined, PutsTheSeparatorBetweenEachTwoPiecesEvenEmptyOnes) {
    struct Case {
        std::vector<std::string> pieces;
        std::string separator;
        std::string expected;
    };
    // The separator count depends on the number of pieces, not their content: "a", "" and "b"
    // joined by a space give two spaces in a row.
    const std::vector<Case> cases = {
        {{}, ", ", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"", "a"}, ",", ",a"},
        {{"a", "", "b"}, " ", "a  b"},
        {{"a", ""}, "+", "a+"},
        {{"ab", "c"}, "", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pieces));
        EXPECT_EQ(joined(c.pieces, c.separator), c.expected);
    }
}

TEST(Joined, JoinsWhatTheProjectionGivesForEachElement) {
    struct Word {
        std::string text;
        double start;
    };
    const std::vector<Word> words{{"hello", 0}, {"there", 1}};
    // A projection may be a member pointer or, as below, a callable that returns a new string.
    EXPECT_EQ(joined(words, " ", &Word::text), "hello there");
    EXPECT_EQ(joined(words, "|", [](const Word& word) { return word.text.substr(0, 1); }), "h|t");
}

}  // namespace JoinedTests
}  // namespace auren
