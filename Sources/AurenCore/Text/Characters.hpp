#pragma once

#include <string_view>

// Tests of one user-perceived character (one extended grapheme cluster, as
// UTF-8), as the platform's character type answers them: a character is
// judged by its first scalar, except for case, which looks at the whole
// character (Unicode::isUppercaseCharacter).
namespace auren::Characters {

// The Alphabetic property of the first scalar.
bool isLetter(std::string_view character);
// Any numeric type of the first scalar (digits, other numerals, fractions).
bool isNumber(std::string_view character);
bool isLetterOrNumber(std::string_view character);
// The White_Space property of the first scalar (line breaks included).
bool isWhitespace(std::string_view character);
bool isUppercase(std::string_view character);
bool isLowercase(std::string_view character);

}  // namespace auren::Characters
