/*
 * Answers questions about single characters by passing their first scalar, or for case the whole
 * character, to the Unicode property tests, and indexes a text's characters by byte offset. Where
 * firstScalar gives nothing, the scalar tests answer false.
 */
#include "AurenCore/Text/Characters.hpp"

#include <algorithm>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::Characters {

bool isLetter(std::string_view character) {
    const auto scalar = Unicode::firstScalar(character);
    return scalar && Unicode::isAlphabetic(*scalar);
}

bool isNumber(std::string_view character) {
    const auto scalar = Unicode::firstScalar(character);
    return scalar && Unicode::hasNumericType(*scalar);
}

bool isLetterOrNumber(std::string_view character) { return isLetter(character) || isNumber(character); }

bool isWhitespace(std::string_view character) {
    const auto scalar = Unicode::firstScalar(character);
    return scalar && Unicode::isWhitespaceOrNewline(*scalar);
}

bool isUppercase(std::string_view character) { return Unicode::isUppercaseCharacter(character); }
bool isLowercase(std::string_view character) { return Unicode::isLowercaseCharacter(character); }

bool isLineBreak(std::string_view character) {
    const auto scalar = Unicode::firstScalar(character);
    return scalar && Unicode::isNewline(*scalar);
}

IndexedText::IndexedText(std::string_view text) : characters(Graphemes::split(text)) {
    starts.reserve(characters.size() + 1);
    std::size_t offset = 0;
    for (const auto& character : characters) {
        starts.push_back(offset);
        offset += character.size();
    }
    // The closing entry lets index() accept the text's end: for "aéx" starts is 0, 1, 3, 4, so
    // offset 4 gives 3, which equals size().
    starts.push_back(offset);
}

// Binary search works because split yields no empty character, so starts strictly increases. In
// "aéx" offset 2 finds the entry 3, a mismatch, hence nothing.
std::optional<std::size_t> IndexedText::index(std::size_t offset) const {
    const auto found = std::lower_bound(starts.begin(), starts.end(), offset);
    if (found == starts.end() || *found != offset) return std::nullopt;
    return static_cast<std::size_t>(found - starts.begin());
}

}  // namespace auren::Characters
