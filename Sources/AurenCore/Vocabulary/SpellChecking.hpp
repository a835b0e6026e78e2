#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// A spell checker, as a record of functions. Language is a locale identifier
// such as "en-CA", or none for the checker's default languages.
struct SpellChecking {
    // Whether the checker accepts the word in the language. Called only on
    // the spelling queue (SystemSpelling::queue).
    std::function<bool(const std::string& word, const std::optional<std::string>& language)> knows;
    // The checker's dictionaries that serve the language; none when no
    // dictionary does.
    std::function<std::optional<std::vector<std::string>>(const std::optional<std::string>& language)> dictionaries;
};

}  // namespace auren
