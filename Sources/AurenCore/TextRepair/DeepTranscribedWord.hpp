#pragma once

#include <optional>
#include <string>

namespace auren {

// One word as the Whisper model wrote it: as a rule with its leading space
// and any punctuation attached (" Hello,", " Dr."), times in seconds from the
// request's first sample. Equal only when all four fields are equal, so a word
// with a probability never equals one without.
struct DeepTranscribedWord {
    std::string text;
    double start = 0;
    double end = 0;
    std::optional<double> probability;

    bool operator==(const DeepTranscribedWord&) const = default;
};

}  // namespace auren
