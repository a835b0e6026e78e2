#include "AurenCore/Dictation/DictationLanguage.hpp"

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::DictationLanguage {

std::string languageCode(std::string_view identifier) {
    std::string code;
    for (const auto& character : Graphemes::split(identifier)) {
        const auto scalar = Unicode::firstScalar(character);
        if (!scalar || !Unicode::isLetter(*scalar)) break;
        code += character;
    }
    return Unicode::lowercased(code);
}

}  // namespace auren::DictationLanguage
