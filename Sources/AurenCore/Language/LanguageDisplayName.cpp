/*
 * Gets a language's name from `DictationLanguage`, with American English as the display locale.
 */
#include "AurenCore/Language/LanguageDisplayName.hpp"

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

std::string languageDisplayName(std::string_view identifier) { return DictationLanguage::name(identifier, "en-US"); }

}  // namespace auren
