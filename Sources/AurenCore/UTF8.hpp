#pragma once

#include <string>
#include <string_view>

namespace auren::UTF8 {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view text) noexcept;

// Where outside text enters: throws AurenError::invalidInput(message) when
// `text` is not UTF-8.
void require(std::string_view text, const std::string& message);

}  // namespace auren::UTF8
