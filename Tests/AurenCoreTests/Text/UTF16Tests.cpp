/*
 * Tests conversion between UTF-8 and UTF-16 in both directions, with emphasis on ill-formed input.
 * Tables fix how many replacement characters each kind of damage yields, and the unit counts are
 * compared with TextOffsets. The last test repeats the conversions with small piece sizes and
 * expects results equal to the ordinary calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {
namespace UTF16Tests {

// The UTF-8 bytes of U+FFFD.
const std::string replacementCharacter = "\xEF\xBF\xBD";

TEST(UTF16, EncodesUTF8TextAsItsCodeUnits) {
    // A truncated character whose bytes form a valid beginning, such as E2 82, becomes one U+FFFD.
    // ED cannot be followed by A0, so the encoded surrogate falls apart into three. The NUL case
    // passes its length explicitly, since a plain literal would end at the NUL.
    const struct {
        const char* name;
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"empty", "", u""},
        {"ASCII", "I saw teh cat", u"I saw teh cat"},
        {"DEL is the last one-byte character", "a\x7F", u"a\x7F"},
        {"a lone continuation byte after ASCII is one replacement character", "ab\x80", u"ab\uFFFD"},
        {"two-byte and three-byte characters", "caf\u00E9 \u20AC", u"caf\u00E9 \u20AC"},
        {"a supplementary character is a surrogate pair", "\U0001F44B hi", std::u16string{0xD83D, 0xDC4B} + u" hi"},
        {"a stray byte is one replacement character", "a\xFF" "b", u"a\uFFFDb"},
        {"a truncated three-byte character is one replacement character", "a\xE2\x82" "b", u"a\uFFFDb"},
        {"a truncated character at the end", "ab\xF0\x9F\x91", u"ab\uFFFD"},
        {"an encoded surrogate is refused byte by byte", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"a NUL stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF16::units(c.utf8), c.units) << c.name;
        // The same count of units that every stored offset is measured in.
        EXPECT_EQ(UTF16::units(c.utf8).size(), TextOffsets(c.utf8).utf16Length().value) << c.name;
    }
}

TEST(UTF16, DecodesUnitsReplacingUnpairedSurrogates) {
    // An unpaired surrogate costs only itself: in D83D, x, D83D, DC4B the x is kept and the later
    // pair still combines.
    const struct {
        const char* name;
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"a pair", std::u16string{0xD83D, 0xDC4B}, "\U0001F44B"},
        {"a lead surrogate alone at the end", std::u16string{u'a', 0xD83D}, "a" + replacementCharacter},
        {"a trail surrogate alone at the start", std::u16string{0xDC4B, u'a'}, replacementCharacter + "a"},
        {"a lead surrogate before another character",
         std::u16string{0xD83D, u'x', 0xD83D, 0xDC4B}, replacementCharacter + "x\U0001F44B"},
        {"two lead surrogates", std::u16string{0xD83D, 0xD83D}, replacementCharacter + replacementCharacter},
    };
    for (const auto& c : cases) {
        const std::string text = UTF16::decoded(c.units);
        EXPECT_EQ(text, c.utf8) << c.name;
        // Surrogates must not leak into the output as three-byte sequences, which are not valid
        // UTF-8.
        EXPECT_TRUE(UTF8::isValid(text)) << c.name;
    }
}

TEST(UTF16, WellFormedTextSurvivesTheRoundTrip) {
    // The decomposed e with its accent must come back as two code points, so neither direction may
    // normalize.
    for (const std::string text : {"", "plain", "\u00C9t\u00E9 \U0001F44B\U0001F3FD na\u00EFve", "e\u0301 \u4E2D\u6587"}) {
        EXPECT_EQ(UTF16::decoded(UTF16::units(text)), text) << text;
    }
}

// Long texts convert in pieces; a piece boundary must never cut a character,
// an ill-formed sequence or a surrogate pair, or the result would differ.
TEST(UTF16, ConvertingInPiecesGivesTheSameResultAtEveryBoundary) {
    // Mixes characters of one to four bytes with a truncated sequence, a run of stray continuation
    // bytes and a cut character at the very end, so that boundaries fall within each kind.
    const std::string utf8 = "a\U0001F44B\u00E9\xE2\x82" "b\x80\x80\x80\x80\x80" "c\u20AC\xF0\x9F\x91";
    const std::u16string whole = UTF16::units(utf8);
    // Holds one good pair, a lead before a letter, two trails in a row and a lead at the end.
    // Decoding gives four replacement characters.
    const std::u16string units = std::u16string{u'a', 0xD83D, 0xDC4B, 0xD83D, u'b', 0xDC4B, 0xDC4B, 0xD83D};
    const std::string wholeText = UTF16::decoded(units);
    // Sizes run from 1, shorter than most characters here, to 23, one more than the 22 bytes of
    // the text.
    for (std::size_t piece = 1; piece <= utf8.size() + 1; ++piece) {
        EXPECT_EQ(UTF16::detail::units(utf8, piece), whole) << piece;
    }
    for (std::size_t piece = 1; piece <= units.size() + 1; ++piece) {
        EXPECT_EQ(UTF16::detail::decoded(units, piece), wholeText) << piece;
    }
}

}  // namespace UTF16Tests
}  // namespace auren
