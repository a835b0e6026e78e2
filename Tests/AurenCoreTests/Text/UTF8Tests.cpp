#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {
namespace UTF8Tests {

const std::string fffd = "\xEF\xBF\xBD";

TEST(UTF8, RepairsIllFormedSequencesAsTheUnicodeFunctionsReadThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"a\xE2\x80" "b", "a" + fffd + "b"},         // a truncated character is one replacement
        {"\xF0\x9F\x91", fffd},
        {"\xC0\xAF", fffd + fffd},                   // an overlong form starts no character
        {"\xED\xA0\x80", fffd + fffd + fffd},        // nor does a surrogate
        {"\x80\x80", fffd + fffd},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(UTF8::replacingIllFormed(text), expected) << text;
        // The very text ICU reads: normalizing (a no-op here) goes through it.
        EXPECT_EQ(UTF8::replacingIllFormed(text), Unicode::nfc(text)) << text;
    }
}

TEST(UTF8, RepairsNamesByteByByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF", "bad" + fffd},
        {"a\xE2\x80" "b", "a" + fffd + fffd + "b"},
        {"\xF0\x9F\x91\x8D\xF0", "\xF0\x9F\x91\x8D" + fffd},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(UTF8::replacingInvalidBytes(text), expected) << text;
}

TEST(UTF8, AcceptsOnlyWellFormedText) {
    EXPECT_TRUE(UTF8::isValid("café ✓ 😀"));
    EXPECT_TRUE(UTF8::isValid(""));
    for (const char* bad : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(UTF8::isValid(bad));
    // Among long runs of ASCII, read eight bytes at a time, a bad byte is
    // found wherever it stands, and a good sequence across a run's edge passes.
    for (std::size_t at = 0; at <= 17; ++at) {
        std::string text(24, 'a');
        EXPECT_FALSE(UTF8::isValid(text.substr(0, at) + "\xC3" + text.substr(at))) << at;
        EXPECT_TRUE(UTF8::isValid(text.substr(0, at) + "\xC3\xA9" + text.substr(at))) << at;
    }
}

}  // namespace UTF8Tests
}  // namespace auren
