#pragma once

#include <optional>
#include <string>
#include <string_view>

// The language most of a text is written in, as CLD2 (the compact language
// detector) reads it.
namespace auren::DominantLanguage {

// The language code of the text's first language ("de", "en", "zh-Hant"),
// or none when CLD2 is not sure of it (too little text, digits alone) or
// knows no language in it. A text that is not UTF-8 is read with each
// ill-formed sequence as U+FFFD.
std::optional<std::string> of(std::string_view text);

}  // namespace auren::DominantLanguage
