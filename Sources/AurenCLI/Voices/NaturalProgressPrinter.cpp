/*
 * Turns a running fraction into progress lines, one for each new 5 % step reached. report drops
 * fractions that reach no higher step than the last one written.
 */
#include "AurenCLI/Voices/NaturalProgressPrinter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

NaturalProgressPrinter::NaturalProgressPrinter(std::string label, Write write)
    : label_(std::move(label)), write_(std::move(write)) {}

std::optional<int> NaturalProgressPrinter::step(double fraction) {
    if (!std::isfinite(fraction)) return std::nullopt;
    // Within [0, 20] after the clamp, so the conversion cannot overflow.
    return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 20.0);
}

void NaturalProgressPrinter::report(double fraction) {
    const std::optional<int> reached = step(fraction);
    if (!reached) return;
    {
        const MutexLock lock(mutex_);
        // After 0.37 (step 7, "35%"), 0.39 is also step 7 and prints nothing; 0.4 is step 8 and
        // prints "40%".
        if (lastStep_ >= *reached) return;
        lastStep_ = *reached;
    }
    if (write_) write_(label_ + ": " + std::to_string(*reached * 5) + "%");
}

std::function<void(double)> NaturalProgressPrinter::callback() {
    return [this](double fraction) { report(fraction); };
}

}  // namespace auren
