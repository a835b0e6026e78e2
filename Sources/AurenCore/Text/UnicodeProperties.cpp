#include "AurenCore/Text/UnicodeProperties.hpp"

#include <unicode/uchar.h>

namespace auren::UnicodeProperties {

bool isQuotationMark(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_QUOTATION_MARK); }

bool isSentenceTerminal(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_S_TERM); }

bool isClosePunctuation(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_END_PUNCTUATION; }

bool isFinalPunctuation(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FINAL_PUNCTUATION; }

bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

}  // namespace auren::UnicodeProperties
