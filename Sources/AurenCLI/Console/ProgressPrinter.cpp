/*
 * Turns each reported fraction into a whole step number and writes a line only when that number is
 * higher than any printed before.
 */
#include "AurenCLI/Console/ProgressPrinter.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

ProgressPrinter::ProgressPrinter(std::string label, Write write, int percentPerStep)
    : label_(std::move(label)),
      write_(write ? std::move(write) : Write([](const std::string& line) { Console::err(line); })),
      percentPerStep_(percentPerStep) {}

std::optional<int> ProgressPrinter::step(double fraction) { return step(fraction, 10); }

std::optional<int> ProgressPrinter::step(double fraction, int steps) {
    if (!std::isfinite(fraction)) return std::nullopt;
    if (fraction < 0) return 0;
    // Within [0, steps] here, so the conversion cannot overflow.
    return static_cast<int>(std::floor(std::min(fraction, 1.0) * steps));
}

void ProgressPrinter::report(double fraction) {
    // With 10 percent a step there are 100 / 10 = 10 steps, so 0.35 reaches floor(3.5) = 3 and
    // prints 30%.
    const auto reached = step(fraction, 100 / percentPerStep_);
    if (!reached) return;
    {
        const MutexLock lock(mutex_);
        // Test and update share one lock, so two threads reaching the same step print it once;
        // lastStep_ starts at -1, which lets step 0 through.
        if (*reached <= lastStep_) return;
        lastStep_ = *reached;
    }
    write_(label_ + ": " + std::to_string(*reached * percentPerStep_) + "%");
}

std::function<void(double)> ProgressPrinter::callback() {
    return [this](double fraction) { report(fraction); };
}

}  // namespace auren
