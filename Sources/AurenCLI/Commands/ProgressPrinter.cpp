/*
 * Thins a stream of progress fractions to one line for each newly reached tenth. Reports may come
 * from several threads: the last step is compared and raised under the mutex, and the line is
 * written after it is released.
 */
#include "AurenCLI/Commands/ProgressPrinter.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

ProgressPrinter::ProgressPrinter(std::string label, Write write)
    : label_(std::move(label)),
      write_(write ? std::move(write) : Write([](const std::string& line) { Console::err(line); })) {}

std::optional<int> ProgressPrinter::step(double fraction) {
    // NaN and infinity have no step and print nothing.
    if (!std::isfinite(fraction)) return std::nullopt;
    if (fraction < 0) return 0;
    // Within [0, 10] here, so the conversion cannot overflow.
    return static_cast<int>(std::floor(std::min(fraction, 1.0) * 10.0));
}

void ProgressPrinter::report(double fraction) {
    const auto reached = step(fraction);
    if (!reached) return;
    {
        const MutexLock lock(mutex_);
        // Steps only rise: after 0.52 printed 50%, neither 0.58 nor 0.31 prints, and a jump to
        // 0.87 prints 80% alone.
        if (*reached <= lastStep_) return;
        lastStep_ = *reached;
    }
    write_(label_ + ": " + std::to_string(*reached * 10) + "%");
}

std::function<void(double)> ProgressPrinter::callback() {
    // Captures `this`, so the printer must outlive the callback.
    return [this](double fraction) { report(fraction); };
}

}  // namespace auren
