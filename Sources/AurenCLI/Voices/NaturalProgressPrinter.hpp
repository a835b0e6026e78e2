#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The natural-voice set-up's progress as at most 21 lines "<label>: <n>%"
// (n = 0, 5, ..., 100) on standard error: a fraction that is not finite is
// ignored, one below 0 counts as 0 and one above 1 as 1, the first report
// prints even at 0 %, and a step not above the last one printed prints
// nothing. Safe from any thread; each line is written after the lock is
// released.
class NaturalProgressPrinter {
public:
    using Write = std::function<void(const std::string& line)>;

    NaturalProgressPrinter(std::string label, Write write);

    void report(double fraction);

    // report() as the installer's callback; the printer must outlive it.
    std::function<void(double)> callback();

    // The 5 % step a fraction reaches (0 to 20); none when not finite.
    static std::optional<int> step(double fraction);

private:
    std::string label_;
    Write write_;
    Mutex mutex_;
    int lastStep_ AUREN_GUARDED_BY(mutex_) = -1;
};

}  // namespace auren
