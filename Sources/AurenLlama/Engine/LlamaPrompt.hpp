#pragma once

#include <string>

namespace auren {

// The three texts of one prompt, sent in this order: `before` and `after`
// are fixed texts of the caller's template whose special tokens (role
// markers) are recognised; `content` is the caller's text, read as plain
// characters even where it spells a marker.
struct LlamaPrompt {
    std::string before;
    std::string content;
    std::string after;

    bool operator==(const LlamaPrompt&) const = default;
};

}  // namespace auren
