#pragma once

#include <optional>
#include <string>
#include <utility>

#include "AurenCLI/Console/ProgressPrinter.hpp"

namespace auren {

// The natural-voice set-up's progress: the tool's progress lines in 5 %
// steps, at most 21 lines "<label>: <n>%" (n = 0, 5, ..., 100).
class NaturalProgressPrinter : public ProgressPrinter {
public:
    NaturalProgressPrinter(std::string label, Write write) : ProgressPrinter(std::move(label), std::move(write), 5) {}

    // The 5 % step a fraction reaches (0 to 20); none when not finite.
    static std::optional<int> step(double fraction) { return ProgressPrinter::step(fraction, 20); }
};

}  // namespace auren
