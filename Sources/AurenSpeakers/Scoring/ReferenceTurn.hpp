#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// One speaker turn of a reference transcript: who spoke, from when, until
// the next turn's start, and how many words.
struct ReferenceTurn {
    std::string speaker;         // trimmed, never empty
    double start = 0;            // seconds from the start of the recording
    std::optional<double> end;   // the next turn's start; absent on the last turn
    std::int64_t wordCount = 0;  // words of the text lines up to the next header line

    // One line for debugging: "Ann 5.0-12.0, 7 words".
    std::string description() const;

    bool operator==(const ReferenceTurn&) const = default;
};

}  // namespace auren
