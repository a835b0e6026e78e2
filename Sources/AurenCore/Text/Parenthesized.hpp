#pragma once

#include <string>
#include <string_view>

namespace auren {

// An error's sentence set in parentheses inside another sentence, without
// its own final full stop: "(The hub did not send it (HTTP 403))", so the
// sentence around it never ends in ").).".
inline std::string parenthesized(std::string_view sentence) {
    if (sentence.ends_with('.')) sentence.remove_suffix(1);
    return "(" + std::string(sentence) + ")";
}

}  // namespace auren
