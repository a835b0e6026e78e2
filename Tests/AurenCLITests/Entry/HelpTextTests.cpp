#include "AurenCLI/Entry/HelpText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auren {
namespace HelpTextTests {

TEST(HelpText, LongLinesBreakAtSpacesUnderTheirDescriptionOrIndentation) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    const std::vector<Case> cases{
        // Lines that fit stay as they are, trailing spaces and blank lines too.
        {"Usage: murmel [OPTIONS]\n\n  a  b \n", 30, "Usage: murmel [OPTIONS]\n\n  a  b \n"},
        // An option line continues under its description.
        {"  --name <name>   One two three four five six", 40,
         "  --name <name>   One two three four\n                  five six"},
        // A paragraph continues under its own indentation.
        {"Exits 0 when the recording was saved, 1 when it failed.", 20,
         "Exits 0 when the\nrecording was saved,\n1 when it failed."},
        {"    indented words that go on and on", 16, "    indented\n    words that\n    go on and on"},
        // A word longer than the room stands alone; nothing is lost.
        {"a verylongwordthatdoesnotfit b", 10, "a\nverylongwordthatdoesnotfit\nb"},
        // Widths count code points, not bytes.
        {"caf\u00e9 caf\u00e9", 9, "caf\u00e9 caf\u00e9"},
        {"caf\u00e9 caf\u00e9 caf\u00e9", 9, "caf\u00e9 caf\u00e9\ncaf\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpText::wrapped(c.text, c.width), c.expected) << c.text;
}

}  // namespace HelpTextTests
}  // namespace auren
