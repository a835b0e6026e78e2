/*
 * Runs one table through Base64 both ways: the bytes must encode to the listed text, and that text
 * must decode back to the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Base64.hpp"

namespace auren {
namespace Base64Tests {

TEST(Base64, MatchesTheStandardVectors) {
    // The last pair reaches the two symbols: FB FF splits into 62, 63 and 60, which are +, / and
    // 8.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytes) << encoded;
    }
}

}  // namespace Base64Tests
}  // namespace auren
