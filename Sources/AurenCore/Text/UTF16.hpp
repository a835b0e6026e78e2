#pragma once

#include <string>
#include <string_view>

// Text as UTF-16 code units, for records that locate words by UTF-16 offsets
// and cut text at them.
namespace auren::UTF16 {

// The UTF-16 code units of UTF-8 text. Each ill-formed sequence becomes one
// U+FFFD, as ICU reads it, so the units line up with TextOffsets.
std::u16string fromUTF8(std::string_view utf8);

// UTF-16 code units as UTF-8 text; a lone surrogate becomes U+FFFD.
std::string toUTF8(std::u16string_view units);

// The two halves of a surrogate pair.
constexpr bool isLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace auren::UTF16
