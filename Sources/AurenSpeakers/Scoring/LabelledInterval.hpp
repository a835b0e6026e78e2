#pragma once

#include <string>

namespace auren {

// One stretch of speech of one speaker, as scoring compares them. It takes
// part only when both times are finite and `start` is before `end`.
struct LabelledInterval {
    std::string speaker;  // compared exactly, letter case included
    double start = 0;     // seconds
    double end = 0;       // seconds, exclusive

    bool isValid() const;
    // One line for debugging: "A [0.0, 10.0)".
    std::string description() const;

    bool operator==(const LabelledInterval&) const = default;
};

}  // namespace auren
