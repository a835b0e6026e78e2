/*
 * Answers questions about single code points from ICU's property tables, except for one test made
 * of fixed ranges.
 */
#include "AurenCore/Text/UnicodeProperties.hpp"

#include <unicode/uchar.h>

namespace auren::UnicodeProperties {

bool isQuotationMark(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_QUOTATION_MARK); }

bool isSentenceTerminal(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_S_TERM); }

bool isClosePunctuation(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_END_PUNCTUATION; }

bool isFinalPunctuation(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FINAL_PUNCTUATION; }

bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

bool isUnspacedScript(char32_t c) {
    // The ranges take in everything inside them, such as the Thai digits, not just letters.
    // Ideographs from U+20000 upwards are outside them and give false.
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

}  // namespace auren::UnicodeProperties
