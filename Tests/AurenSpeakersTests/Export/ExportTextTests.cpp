#include <gtest/gtest.h>

#include <string>

#include "AurenSpeakers/Export/ExportText.hpp"

namespace auren {
namespace ExportTextTests {

TEST(ExportText, SingleLineFoldsWhiteSpaceAndControlRunsAndBlankTextsFoldToNothing) {
    const struct {
        std::string text, line;
    } cases[] = {
        {"  a\n\tb  ", "a b"},
        {"plain text", "plain text"},
        {" \n\t\r\u00A0\u2028\u3000", ""},
        {"", ""},
        {std::string("a\0\u0007b\u0085c\u200Bd", 11), "a b c\u200Bd"},  // U+200B is neither White_Space nor Cc
        {"x\r\n\r\ny", "x y"},
        {"caf\u00E9\u00A0\u2014 ok", "caf\u00E9 \u2014 ok"},
        {"a\xFF b", "a\xFF b"},  // ill-formed bytes are kept as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportText::singleLine(c.text), c.line) << c.text;
        EXPECT_EQ(ExportText::isBlank(c.text), c.line.empty()) << c.text;
    }
}

}  // namespace ExportTextTests
}  // namespace auren
