/*
 * Checks the text form of random UUIDs, that it parses back to an equal value, and which other
 * texts the parser takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Base/UUID.hpp"

namespace auren {
namespace UUIDTests {

TEST(UUID, IsUpperCaseVersion4AndParsesBack) {
    const auto id = UUID::random();
    const std::string text = id.uuidString();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ(text[14], '4');
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
    EXPECT_EQ(UUID::parse(text), id);
    EXPECT_TRUE(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // This text still has 36 characters, so its length alone does not rule it out.
    EXPECT_FALSE(UUID::parse("E621E1F8C36C-495A-93FC-0C247A3E6E5F0"));
    EXPECT_FALSE(UUID::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_NE(newUUIDString(), newUUIDString());
}

}  // namespace UUIDTests
}  // namespace auren
