#pragma once

#include <optional>
#include <string>

namespace auren {

// One word edit the review saved, kept so that corrections can be learned
// from what the user typed over what was heard.
struct ReviewWordEdit {
    std::string heard;  // the words before the edit
    std::string meant;  // the words the user put in their place
    bool deletion = false;  // the edit removed the words
    std::optional<std::string> before{};  // the words just before the edited stretch
    std::optional<std::string> after{};   // the words just after it
    std::optional<std::string> heardBefore{};  // the neighbouring words before, as heard
    std::optional<std::string> heardAfter{};   // the neighbouring words after, as heard
    std::optional<std::string> typed{};        // the typed words, joined with single spaces
    std::optional<std::string> typedHeard{};   // the heard text that goes with `typed`, when the edit gives one

    bool operator==(const ReviewWordEdit&) const = default;
};

}  // namespace auren
