#pragma once

#include <optional>
#include <string>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

namespace auren {

// One word of a turn as the review window shows it: where it is, the word as
// the transcript stores it, when it starts, the word fix shown for it (if
// any) and whether that fix may be reverted, and the text shown.
struct ReviewWord {
    WordRef ref;
    std::string text;
    double start = 0;  // seconds
    std::optional<TranscriptWordFix> fix;
    bool revertible = false;
    std::string shown;

    // Without `shown`, the word shows `text` without its leading and trailing
    // white space and line breaks; blanks inside it stay.
    ReviewWord(WordRef ref, std::string text, double start, std::optional<TranscriptWordFix> fix, bool revertible,
               std::optional<std::string> shown = std::nullopt);

    bool operator==(const ReviewWord&) const = default;
};

}  // namespace auren
