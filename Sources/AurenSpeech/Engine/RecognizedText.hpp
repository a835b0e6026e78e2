#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenSpeech/Engine/TimeRange.hpp"

namespace auren {

// One stretch of recognised text with uniform attributes: the audio it was
// heard in and how sure the recognizer is of it (0...1). Separators between
// words are runs of their own without a time range.
struct RecognizedRun {
    std::string text;
    std::optional<TimeRange> timeRange;
    std::optional<double> confidence;

    bool operator==(const RecognizedRun&) const = default;
};

// The text of one recognizer result as a list of runs.
struct RecognizedText {
    std::vector<RecognizedRun> runs;

    // The characters of every run, in order, as one string.
    std::string characters() const;

    bool operator==(const RecognizedText&) const = default;
};

}  // namespace auren
