#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF16.hpp"

namespace auren {
namespace UTF16Tests {

TEST(UTF16, ConvertsBothWaysAndLinesUpWithTextOffsets) {
    const struct {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\u00E9t\u00E9", u"\u00E9t\u00E9"},
        {"ok \U0001F44D!", u"ok \U0001F44D!"},  // a pair of surrogates
        // A truncated three-byte character is one replacement, as ICU reads it.
        {"a\xE2\x82z", u"a\uFFFDz"},
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF16::fromUTF8(c.utf8), c.units) << c.utf8;
        EXPECT_EQ(UTF16::fromUTF8(c.utf8).size(), TextOffsets(c.utf8).utf16Length().value) << c.utf8;
    }
    EXPECT_EQ(UTF16::toUTF8(u"ok \U0001F44D!"), "ok \U0001F44D!");
}

TEST(UTF16, LoneSurrogatesBecomeReplacementCharacters) {
    const std::u16string pair = u"\U0001F44D";
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(UTF16::isLeadSurrogate(pair[0]));
    EXPECT_TRUE(UTF16::isTrailSurrogate(pair[1]));
    EXPECT_FALSE(UTF16::isLeadSurrogate(pair[1]));
    EXPECT_FALSE(UTF16::isTrailSurrogate(u'a'));

    EXPECT_EQ(UTF16::toUTF8(std::u16string(u"a") + pair[0]), "a\uFFFD");
    EXPECT_EQ(UTF16::toUTF8(pair[1] + std::u16string(u"b")), "\uFFFDb");
    EXPECT_EQ(UTF16::toUTF8(std::u16string{pair[1], pair[0]}), "\uFFFD\uFFFD");
}

}  // namespace UTF16Tests
}  // namespace auren
