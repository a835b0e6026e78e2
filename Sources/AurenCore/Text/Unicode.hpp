#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace auren::Unicode {

// Canonical composition (NFC) and decomposition (NFD) of UTF-8 text.
std::string nfc(std::string_view utf8);
std::string nfd(std::string_view utf8);

// True when two texts are canonically equivalent: "Été" precomposed equals
// "E" + U+0301 + "te". This is how strings compare throughout the system.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Full case mapping without a locale, one code point at a time ("ß" upper-
// cases to "SS", "İ" lower-cases to "i̇"). No context rules: a final capital
// sigma lower-cases to "σ", never to "ς", so that a word maps the same alone
// and inside a sentence.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// Case- and diacritic-insensitive folding without a locale: full case folding,
// then the nonspacing marks of the canonical decomposition are dropped, and the
// result is recomposed. "Été" and "ETE" both fold to "ete"; "Straße" to
// "strasse".
std::string folded(std::string_view utf8);

// The comparison key of a person's or speaker's name: runs of white space
// and control characters become one space and are dropped at both ends, then
// compatibility composition (NFKC, so full-width and half-width forms meet
// their ordinary letters), canonical decomposition without its nonspacing
// marks, full case folding and canonical composition. "  Élodie\t Smith "
// and "ＥＬＯＤＩＥ smith" give "elodie smith"; "jean-luc" stays apart from
// "jean luc". Nothing for a name with no other character.
std::optional<std::string> nameKey(std::string_view utf8);
// The form in which one text is searched for inside another, ignoring case
// and diacritics: the canonical decomposition without its nonspacing marks,
// then full case folding, left decomposed. Unlike `folded`, the marks go
// before folding (so U+0345 is dropped, not folded to iota) and nothing is
// recomposed (so a Hangul syllable stays jamo and its first jamo are found).
// Containment of search forms is containment of their bytes.
std::string foldedForSearch(std::string_view utf8);
// Width folding without a locale and nothing else: the full-width and
// half-width forms (decomposition types wide and narrow) become the ordinary
// characters they stand for ("ＡＢＣ" gives "ABC", "ｶ" gives "カ"); every
// other character stays as it is.
std::string widthFolded(std::string_view utf8);
// Full case folding without a locale and nothing else: marks stay, nothing
// is normalized ("Straße" and "STRASSE" both give "strasse").
std::string caseFolded(std::string_view utf8);

// The character sets of the platform's strings, by code point.
// Whitespace: general category Zs and the tab.
bool isWhitespace(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
// Whitespace and line breaks: general category Z, U+0009 to U+000D, U+0085.
// The same set as the White_Space property and as `\s` in a regular
// expression.
bool isWhitespaceOrNewline(char32_t c);
// Punctuation: general category P (connector, dash, open, close, initial and
// final quote, other).
bool isPunctuation(char32_t c);
// Symbols: general category S (math, currency, modifier, other); U+FFFD, the
// stand-in for ill-formed bytes, is one.
bool isSymbol(char32_t c);
// Letters (general category L), numbers (N), decimal digits (Nd) and upper-
// case letters (the Uppercase property).
bool isLetter(char32_t c);
bool isNumber(char32_t c);
bool isDecimalDigit(char32_t c);
bool isUppercase(char32_t c);
// The wider sets of the vocabulary and language rules: letters by the
// Alphabetic property (which also holds for some marks and letter numbers)
// and numbers by any numeric type (digits, other numerals, fractions, and
// ideographs with a numeric value).
bool isAlphabetic(char32_t c);
bool hasNumericType(char32_t c);

// The first code point of UTF-8 text; nothing for empty or ill-formed text.
// A user-perceived character is judged by this scalar ("its first scalar").
std::optional<char32_t> firstScalar(std::string_view utf8);

// Case of one user-perceived character, as the platform's strings judge it.
// Cased: a single scalar with the Cased property, or one whose upper- or
// lower-case mapping differs from it. Upper case: a single scalar with the
// Uppercase property, or cased and equal to its upper-case mapping; lower
// case likewise with the Lowercase property and the lower-case mapping.
bool isCasedCharacter(std::string_view character);
bool isUppercaseCharacter(std::string_view character);
bool isLowercaseCharacter(std::string_view character);

// `utf8` without the leading and trailing code points for which `drop` is
// true. Ill-formed bytes are never dropped.
std::string trimmed(std::string_view utf8, const std::function<bool(char32_t)>& drop);

// `utf8` without leading and trailing whitespace and line breaks.
std::string trimmedWhitespace(std::string_view utf8);

// `utf8` without leading and trailing whitespace (isWhitespace: spaces and
// tabs); line breaks stay.
std::string trimmedSpacesAndTabs(std::string_view utf8);

// Whether `utf8` holds nothing but whitespace and line breaks.
bool isBlank(std::string_view utf8);

}  // namespace auren::Unicode
