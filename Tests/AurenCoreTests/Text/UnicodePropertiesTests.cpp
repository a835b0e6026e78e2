/*
 * Checks five character predicates of UnicodeProperties against one table of code points. Each row
 * states all five answers, so a predicate that accepts too much fails just as one that accepts too
 * little.
 */
#include <gtest/gtest.h>

#include "AurenCore/Text/UnicodeProperties.hpp"

namespace auren {
namespace UnicodePropertiesTests {

TEST(UnicodeProperties, AnswersFromTheUnicodeTables) {
    // The properties are not exclusive: U+201D is both a quotation mark and final punctuation, and
    // U+300D is both a quotation mark and close punctuation. The straight ASCII quotes have no
    // direction and so are neither close nor final. Marks include the nonspacing U+0301 as well as
    // the spacing U+0903.
    const struct {
        char32_t c;
        bool quotationMark, sentenceTerminal, closePunctuation, finalPunctuation, mark;
    } cases[] = {
        {U'"', true, false, false, false, false},
        {U'\'', true, false, false, false, false},
        {U'\u201D', true, false, false, true, false},   // right double quotation mark
        {U'\u2019', true, false, false, true, false},   // right single quotation mark
        {U'\u00BB', true, false, false, true, false},   // right-pointing guillemet
        {U'\u300D', true, false, true, false, false},   // CJK right corner bracket
        {U')', false, false, true, false, false},
        {U']', false, false, true, false, false},
        {U'.', false, true, false, false, false},
        {U'!', false, true, false, false, false},
        {U'?', false, true, false, false, false},
        {U'\u3002', false, true, false, false, false},  // ideographic full stop
        {U'\u2026', false, false, false, false, false}, // horizontal ellipsis: no terminal
        {U',', false, false, false, false, false},
        {U';', false, false, false, false, false},
        {U'\u0301', false, false, false, false, true},  // combining acute accent
        {U'\u0903', false, false, false, false, true},  // Devanagari visarga, a spacing mark
        {U'a', false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // C++20 does not let a char32_t be written to a narrow stream, so failures print the code
        // point as a hex number, such as 201d.
        const auto code = static_cast<unsigned>(c.c);
        EXPECT_EQ(UnicodeProperties::isQuotationMark(c.c), c.quotationMark) << std::hex << code;
        EXPECT_EQ(UnicodeProperties::isSentenceTerminal(c.c), c.sentenceTerminal) << std::hex << code;
        EXPECT_EQ(UnicodeProperties::isClosePunctuation(c.c), c.closePunctuation) << std::hex << code;
        EXPECT_EQ(UnicodeProperties::isFinalPunctuation(c.c), c.finalPunctuation) << std::hex << code;
        EXPECT_EQ(UnicodeProperties::isMark(c.c), c.mark) << std::hex << code;
    }
}

}  // namespace UnicodePropertiesTests
}  // namespace auren
