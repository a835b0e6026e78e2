/*
 * Checks that TextOffsets converts positions and ranges between UTF-16 units and UTF-8 bytes.
 * Positions that fall inside a character or past the end give nullopt in either direction.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenCore/Text/TextOffsets.hpp"

namespace auren {
namespace TextOffsetsTests {

TEST(TextOffsets, MapsUTF16UnitsToBytes) {
    // "a", "é" (1 unit, 2 bytes), "😀" (2 units, 4 bytes), "b"
    const TextOffsets offsets("a\u00E9\U0001F600b");
    // The sum is 1+1+2+1 units and 1+2+4+1 bytes.
    EXPECT_EQ(offsets.utf16Length(), UTF16Offset{5});
    EXPECT_EQ(offsets.utf8Length(), UTF8Offset{8});
    const struct {
        std::size_t utf16;
        std::optional<std::size_t> utf8;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, std::nullopt}, {4, 7}, {5, 8}, {6, std::nullopt}};
    // Unit 3 falls between the two surrogates and 6 lies past the end, so neither maps. Unit 5 is
    // the end itself and maps to byte 8.
    for (const auto& c : cases) {
        const auto mapped = offsets.utf8(UTF16Offset{c.utf16});
        // The assertion stops the test on a mismatch, before c.utf8 is dereferenced below.
        ASSERT_EQ(mapped.has_value(), c.utf8.has_value()) << c.utf16;
        if (mapped) {
            EXPECT_EQ(mapped->value, *c.utf8) << c.utf16;
            EXPECT_EQ(offsets.utf16(*mapped), UTF16Offset{c.utf16});
        }
    }
}

TEST(TextOffsets, RefusesBytesInsideACharacter) {
    const TextOffsets offsets("a\u00E9\U0001F600b");
    // Byte 2 is inside the é, 4 to 6 are inside the emoji, and 9 is past the length of 8.
    for (std::size_t byte : {2u, 4u, 5u, 6u, 9u}) EXPECT_EQ(offsets.utf16(UTF8Offset{byte}), std::nullopt) << byte;
}

TEST(TextOffsets, MapsRangesBothWays) {
    const std::string text = "x\U0001F600yz";
    const TextOffsets offsets(text);
    // Three units from 1 cover the emoji and "y", which is five bytes from byte 1.
    const auto bytes = offsets.utf8(UTF16Range{UTF16Offset{1}, 3});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(text.substr(bytes->location.value, bytes->length), "\U0001F600y");
    EXPECT_EQ(offsets.utf16(*bytes), (UTF16Range{UTF16Offset{1}, 3}));
    EXPECT_EQ(offsets.utf8(UTF16Range{UTF16Offset{2}, 1}), std::nullopt);  // starts inside the pair
}

TEST(TextOffsets, CountsAnIllFormedSequenceAsOneReplacementCharacter) {
    const TextOffsets offsets("a\xFF" "b");
    EXPECT_EQ(offsets.utf16Length(), UTF16Offset{3});
    // The bad byte takes one unit and one byte, so "b" starts at 2 in both counts.
    EXPECT_EQ(offsets.utf8(UTF16Offset{2}), UTF8Offset{2});
    const TextOffsets empty("");
    EXPECT_EQ(empty.utf16Length(), UTF16Offset{0});
    EXPECT_EQ(empty.utf8(UTF16Offset{0}), UTF8Offset{0});
}

}  // namespace TextOffsetsTests
}  // namespace auren
