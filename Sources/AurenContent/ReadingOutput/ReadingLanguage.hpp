#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// The language a reading's text is written in.
namespace ReadingLanguage {

// The BCP-47 code of the language of the text's first 5000 characters when
// CLD2 is sure of it (reliable, and at least half of the text); none for an
// empty or short text, one CLD2 cannot tell, or an undetermined language.
std::optional<std::string> detect(std::string_view text);

}  // namespace ReadingLanguage

}  // namespace auren
