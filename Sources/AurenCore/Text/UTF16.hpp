#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace auren::UTF16 {

// Text in the unit of every stored word position: UTF-16 code units. Records
// keep UTF-8 text and UTF-16 offsets; code that cuts and splices such text by
// offset works on its units and decodes the result once.

// The UTF-16 code units of UTF-8 text. Each ill-formed UTF-8 sequence (its
// longest start of a well-formed one) becomes one U+FFFD, as TextOffsets
// counts it, so `units(t).size()` is `TextOffsets(t).utf16Length()`.
std::u16string units(std::string_view utf8);

// UTF-16 code units as UTF-8 text; each unpaired surrogate becomes U+FFFD.
std::string decoded(std::u16string_view units);

// The two halves of a surrogate pair.
constexpr bool isLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

namespace detail {
// The same, converted in pieces of at most `pieceLength` input units (never
// cutting a character), so that texts beyond ICU's 32-bit lengths convert too.
std::u16string units(std::string_view utf8, std::size_t pieceLength);
std::string decoded(std::u16string_view units, std::size_t pieceLength);
}  // namespace detail

}  // namespace auren::UTF16
