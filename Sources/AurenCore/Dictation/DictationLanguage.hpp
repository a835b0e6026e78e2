#pragma once

#include <string>
#include <string_view>

// The language helpers of dictation that other parts of the system share.
namespace auren::DictationLanguage {

// A locale or dictionary identifier's language code: its leading run of
// letters, lower-cased ("en-CA" and "en_CA" give "en", "fr" gives "fr"). An
// identifier that begins with anything but a letter gives the empty string.
std::string languageCode(std::string_view identifier);

}  // namespace auren::DictationLanguage
