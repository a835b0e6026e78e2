#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {
namespace {

TEST(NumberText, SpellsDoublesTheOneWay) {
    const std::pair<double, const char*> cases[] = {
        {12.0, "12.0"},        {0.1, "0.1"},         {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},           {0.0001, "0.0001"},
        {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},  {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},       {123456.789, "123456.789"},
        {9007199254740991.0, "9007199254740991.0"},  {9007199254740992.0, "9.007199254740992e+15"},
        {0.0, "0.0"},          {-0.0, "-0.0"},       {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {1e300, "1e+300"},     {100.0, "100.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::describe(value), text) << text;
}

TEST(NumberText, WritesFixedDecimalsAsPrintfDoesInThePOSIXLocale) {
    const std::tuple<double, int, const char*> cases[] = {
        {3.8432, 1, "3.8"},   {3.75, 1, "3.8"},  // an exact tie goes to even
        {0.25, 1, "0.2"},     {0.35, 1, "0.3"},  // 0.35 is stored a little below
        {-1e-9, 1, "-0.0"},   {12.0, 0, "12"},   {2.5, 2, "2.50"},
        {345600000.0, 1, "345600000.0"},         {1e20, 1, "100000000000000000000.0"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
        {std::nan(""), 1, "nan"},
    };
    for (const auto& [value, decimals, text] : cases) EXPECT_EQ(NumberText::fixed(value, decimals), text) << text;
}

TEST(UTF8, AcceptsOnlyWellFormedText) {
    EXPECT_TRUE(UTF8::isValid("café ✓ 😀"));
    EXPECT_TRUE(UTF8::isValid(""));
    for (const char* bad : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(UTF8::isValid(bad));
}

TEST(UUID, IsUpperCaseVersion4AndParsesBack) {
    const auto id = UUID::random();
    const std::string text = id.uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
    EXPECT_EQ(UUID::parse(text), id);
    EXPECT_TRUE(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_FALSE(UUID::parse("E621E1F8C36C-495A-93FC-0C247A3E6E5F0"));
    EXPECT_FALSE(UUID::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_NE(newUUIDString(), newUUIDString());
}

}  // namespace
}  // namespace auren
