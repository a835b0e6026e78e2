#include "AurenCore/Language/LanguageDisplayName.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

// The canonical identifier as ICU names a locale: underscores between the
// subtags, the "@" keywords kept as they are.
std::string icuLocaleNameForDisplay(std::string canonical) {
    const auto keywords = canonical.find('@');
    for (std::size_t i = 0; i < canonical.size() && i < keywords; ++i)
        if (canonical[i] == '-') canonical[i] = '_';
    return canonical;
}

std::string displayNameUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string languageDisplayName(std::string_view identifier) {
    const std::string name = icuLocaleNameForDisplay(DictationLanguage::identifier(identifier));
    const icu::Locale locale(name.c_str());
    const std::string code = locale.isBogus() ? std::string() : std::string(locale.getLanguage());
    if (code.empty()) return std::string(identifier);

    const icu::Locale english("en_US");
    icu::UnicodeString language;
    locale.getDisplayLanguage(english, language);
    // Without a name of its own ICU echoes the code.
    if (language.isEmpty() || displayNameUTF8(language) == code) return std::string(identifier);

    icu::UnicodeString display;
    locale.getDisplayName(english, display);
    return displayNameUTF8(display);
}

}  // namespace auren
