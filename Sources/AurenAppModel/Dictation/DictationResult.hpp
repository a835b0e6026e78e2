#pragma once

#include <string>

namespace auren {

// One dictation's result as the app keeps it: the text written and the
// recognizer's original.
struct DictationResult {
    std::string text;
    std::string original;

    // Both texts are blank (white space and line breaks only, or nothing).
    bool isEmpty() const;

    bool operator==(const DictationResult&) const = default;
};

}  // namespace auren
