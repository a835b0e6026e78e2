#include "AurenCore/Text/Characters.hpp"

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

}  // namespace auren::Characters
