#pragma once

#include <string>
#include <string_view>

namespace auren {

// The English name of a language for people to read: the locale data's name,
// in American English, of the identifier's canonical form
// (`DictationLanguage::identifier`), with its region and script in
// parentheses ("fr-CA" gives "French (Canada)", "en_us" gives "English
// (United States)"). An identifier whose language the locale data cannot name
// comes back exactly as passed in ("xx-YY" stays "xx-YY", "" stays "").
std::string languageDisplayName(std::string_view identifier);

}  // namespace auren
