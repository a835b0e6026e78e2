#pragma once

#include <string_view>

// The language codes of ISO 639: the two-letter ones ICU lists, and the
// three-letter ones of ISO 639-2 (bibliographic and terminology forms).
namespace auren::ISOLanguageCodes {

// Whether `code`, in lower case, is one of them.
bool contains(std::string_view code);

}  // namespace auren::ISOLanguageCodes
