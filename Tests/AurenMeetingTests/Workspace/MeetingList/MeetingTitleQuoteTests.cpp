/*
 * Checks how a meeting title is shortened and quoted for use in a sentence. Length is counted in
 * characters as a reader sees them, not in bytes or code points, and line feeds are turned into
 * spaces before the count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"

namespace auren {
namespace MeetingTitleQuoteTests {

std::string repeated(const std::string& character, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += character;
    return text;
}

TEST(MeetingTitleQuote, CutsTitlesOfMoreThanSixtyCharactersAndNeverACharacterInTwo) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, 18 bytes
    const std::string accented = "e\u0301";                                      // e and a combining accent
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // A title over the limit keeps 59 characters and gets an ellipsis, 60 in all. In the mixed
    // case, 58 letters, one emoji and "bc" make 61, so the emoji is kept whole as the 59th. A
    // trailing line feed becomes a space that isn't trimmed.
    const std::vector<Case> cases{
        {"empty", "", ""},
        {"60 characters whole", repeated("a", 60), repeated("a", 60)},
        {"61 characters", repeated("a", 61), repeated("a", 59) + "\u2026"},
        {"60 family emoji whole", repeated(family, 60), repeated(family, 60)},
        {"61 family emoji", repeated(family, 61), repeated(family, 59) + "\u2026"},
        {"the cut falls after an emoji", repeated("a", 58) + family + "bc", repeated("a", 58) + family + "\u2026"},
        {"combining accents stay with their letter", repeated(accented, 61), repeated(accented, 59) + "\u2026"},
        {"line feeds become spaces", "Plan\nQ3\n", "Plan Q3 "},
        {"line feeds become spaces before counting", repeated("a", 30) + "\n" + repeated("b", 30),
         repeated("a", 30) + " " + repeated("b", 28) + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingTitleQuote::shortened(c.title), c.expected) << c.name;
    }
    EXPECT_EQ(MeetingTitleQuote::quoted("Plan\nQ3"), "\u201CPlan Q3\u201D");
    // The quotation marks go around the shortened title and don't count towards its limit.
    EXPECT_EQ(MeetingTitleQuote::quoted(repeated("a", 61)), "\u201C" + repeated("a", 59) + "\u2026\u201D");
}

}  // namespace MeetingTitleQuoteTests
}  // namespace auren
