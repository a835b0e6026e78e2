#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace auren::UTF8 {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view text) noexcept;

// The length in bytes of the well-formed UTF-8 sequence that starts at byte
// `i` of `bytes` (1 for ASCII), or 0 when none starts there.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) noexcept;

// True when every byte of `text` is below 0x80: ASCII, which the Unicode
// functions can take the short way (its own NFC form, one byte a code point).
bool isASCII(std::string_view text) noexcept;

// Where outside text enters: throws AurenError::invalidInput(message) when
// `text` is not UTF-8.
void require(std::string_view text, const std::string& message);

// `text` as the Unicode functions (ICU) read it: each ill-formed sequence,
// taken as its longest start of a well-formed one, becomes one U+FFFD, so a
// truncated three-byte character is one replacement.
std::string replacingIllFormed(std::string_view text);

// `bytes` as UTF-8 text, each byte that is not part of a well-formed sequence
// replaced by its own U+FFFD (a truncated three-byte character gives two).
// Used for names the file system keeps as bytes.
std::string replacingInvalidBytes(std::string_view bytes);

}  // namespace auren::UTF8
