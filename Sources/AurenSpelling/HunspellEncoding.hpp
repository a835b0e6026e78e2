#pragma once

#include <optional>
#include <string>

// Words written in a hunspell dictionary's own encoding (its SET line).
namespace auren::HunspellEncoding {

// `word` (UTF-8) in the dictionary's `encoding`; none when it cannot be
// written in it.
std::optional<std::string> encoded(const std::string& word, const std::string& encoding);

}  // namespace auren::HunspellEncoding
