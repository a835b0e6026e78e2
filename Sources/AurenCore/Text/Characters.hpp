#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// A line break: U+000A to U+000D, U+0085, U+2028 or U+2029 first.
bool isLineBreak(std::string_view character);

// The characters of a text with the byte offset at which each begins;
// `starts` holds one entry more than `characters`, the text's length.
struct IndexedText {
    explicit IndexedText(std::string_view text);

    std::size_t size() const { return characters.size(); }
    // The index of the character that begins at byte `offset` (the length
    // for the end); nothing inside a character or past the end.
    std::optional<std::size_t> index(std::size_t offset) const;

    std::vector<std::string> characters;
    std::vector<std::size_t> starts;
};

}  // namespace auren::Characters
