#pragma once

// Unicode properties and general categories of one code point that the
// platform's character sets do not name (Unicode.hpp has those), from ICU's
// tables.
namespace auren::UnicodeProperties {

// The Quotation_Mark property: straight, curly, angle and CJK quotes.
bool isQuotationMark(char32_t c);
// The Sentence_Terminal property: ".", "!", "?", "。" and their kin.
bool isSentenceTerminal(char32_t c);
// General category Pe (close punctuation: ")", "]", "}", ...).
bool isClosePunctuation(char32_t c);
// General category Pf (final quote punctuation: "’", "”", "»", ...).
bool isFinalPunctuation(char32_t c);
// General category M (nonspacing, spacing and enclosing marks).
bool isMark(char32_t c);
// A letter of a script written without spaces between words (Thai, Lao,
// Myanmar, Khmer, kana, CJK ideographs).
bool isUnspacedScript(char32_t c);

}  // namespace auren::UnicodeProperties
