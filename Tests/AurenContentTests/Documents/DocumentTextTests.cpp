#include "AurenContent/Documents/DocumentText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace auren {
namespace DocumentTextTests {

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

TEST(DocumentText, DecodesByItsByteOrderMarkWithRepairElseAsStrictUTF8) {
    const std::string e = "\xC3\xA9";  // é
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF" "a", "a"},
        {bytes({0xFE, 0xFF, 0x00, 0xE9, 0xD8, 0x34, 0xDD, 0x1E}), e + clef},
        {bytes({0xFF, 0xFE, 0xE9, 0x00, 0x34, 0xD8, 0x1E, 0xDD}), e + clef},
        {bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0xE9}), e},
        {bytes({0xFF, 0xFE, 0x00, 0x00, 0x1E, 0xD1, 0x01, 0x00}), clef},
        {"a\r\nb\rc\n\r", "a\nb\nc\n\n"},
        {"\xC3", std::nullopt},                                     // truncated UTF-8
        {"\xED\xA0\x80", std::nullopt},                             // an encoded surrogate
        {"hi\xC3", std::nullopt},                                   // no mark: must be UTF-8
        {"", ""},
        // After a mark the text is always taken, each fault repaired.
        {"\xEF\xBB\xBF" "caf\xE9 ok", "caf" + fffd + " ok"},        // a stray Latin-1 byte
        {"\xEF\xBB\xBF" "a\xE2\x82", "a" + fffd},                    // one truncated character
        {bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A" + fffd},        // an odd byte at the end
        {bytes({0xFE, 0xFF, 0x00}), fffd},                           // half a UTF-16 unit
        {bytes({0xFE, 0xFF, 0xD8, 0x34, 0x00, 0x41}), fffd + "A"},  // unpaired high surrogate
        {bytes({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x34}), "A" + fffd},  // high surrogate last
        {bytes({0xFF, 0xFE, 0x1E, 0xDD}), fffd},                     // lone low surrogate
        {bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x11, 0x00, 0x00}), fffd},  // above U+10FFFF
        {bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42}), "A" + fffd},  // a part-unit left
        {bytes({0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x42, 0x00}), "A\nB"},  // line ends still unified
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(DocumentText::decode(input), expected) << input;
}

TEST(DocumentText, TheMarkDecidesTheEncodingAndStrictDecodingRefusesWhatRepairWouldMend) {
    const std::string fffd = "\xEF\xBF\xBD";
    using DocumentText::Encoding;
    const std::pair<std::string, std::optional<DocumentText::ByteOrderMark>> marks[] = {
        {bytes({0xFF, 0xFE, 0x00, 0x00, 0x41}), DocumentText::ByteOrderMark{4, Encoding::utf32LittleEndian}},
        {bytes({0x00, 0x00, 0xFE, 0xFF}), DocumentText::ByteOrderMark{4, Encoding::utf32BigEndian}},
        {bytes({0xFF, 0xFE, 0x41, 0x00}), DocumentText::ByteOrderMark{2, Encoding::utf16LittleEndian}},
        {bytes({0xFE, 0xFF}), DocumentText::ByteOrderMark{2, Encoding::utf16BigEndian}},
        {"\xEF\xBB\xBF", DocumentText::ByteOrderMark{3, Encoding::utf8}},
        {"\xEF\xBB", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& [input, mark] : marks) EXPECT_EQ(DocumentText::byteOrderMark(input), mark) << input;

    struct Case {
        std::string input;
        std::optional<std::string> marked, strict;
    };
    const Case cases[] = {
        {bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}), "A", "A"},
        {bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A" + fffd, std::nullopt},
        {"\xEF\xBB\xBF" "hi", "hi", "hi"},
        {"hi\xC3", std::nullopt, std::nullopt},
        // One U+FFFD a maximal ill-formed subpart after a UTF-8 mark; each
        // refused strictly: an overlong form, an encoded surrogate, a value
        // above U+10FFFF, a stray continuation byte, a truncated sequence.
        {"\xEF\xBB\xBF" "a\xC0\xAF" "b", "a" + fffd + fffd + "b", std::nullopt},
        {"\xEF\xBB\xBF" "a\xED\xA0\x80" "b", "a" + fffd + fffd + fffd + "b", std::nullopt},
        {"\xEF\xBB\xBF" "a\xF4\x90\x80\x80" "b", "a" + fffd + fffd + fffd + fffd + "b", std::nullopt},
        {"\xEF\xBB\xBF" "a\x80" "b", "a" + fffd + "b", std::nullopt},
        {"\xEF\xBB\xBF" "a\xF0\x9F\x98" "b", "a" + fffd + "b", std::nullopt},
        {"\xEF\xBB\xBF" "a\xE2\x82\xE2\x82\xAC", "a" + fffd + "\xE2\x82\xAC", std::nullopt},
        // NUL is a character; strict decoding unifies line ends, marked does not.
        {std::string("a\0b", 3), std::nullopt, std::string("a\0b", 3)},
        {"\xEF\xBB\xBF" "a\r\nb\rc\n", "a\r\nb\rc\n", "a\nb\nc\n"},
        {bytes({0xFE, 0xFF, 0xD8, 0x34}), fffd, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentText::decodeMarked(c.input), c.marked) << c.input;
        EXPECT_EQ(DocumentText::decodeStrictly(c.input), c.strict) << c.input;
    }
}

TEST(DocumentText, LineEndsAndTheMarkAreNormalisedOnTextAlreadyDecoded) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"a\r\r\nb", "a\n\nb"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "x\r", "\xEF\xBB\xBF" "x\n"},  // one mark dropped
        {"no ends", "no ends"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(DocumentText::normalized(input), expected) << input;
    EXPECT_EQ(DocumentText::withLFLineEndings("\xEF\xBB\xBF" "a\r"), "\xEF\xBB\xBF" "a\n");
    EXPECT_EQ(DocumentText::withoutByteOrderMark("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
}

}  // namespace DocumentTextTests
}  // namespace auren
