#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// Turns a long task's fractional progress (an installer's, a transcription's)
// into lines "<label>: <n>%" on standard error, one for each new step of
// `percentPerStep` (10 by default: at most eleven lines, n = 0, 10, ..., 100):
// a fraction that is not finite is ignored, one below 0 counts as 0 and one
// above 1 as 1, the first report prints even at 0 %, and a fraction that does
// not reach a new step prints nothing (0.05 then 0.35 prints 0 % and 30 %).
// Safe to call from any thread; each line is one console write, made after
// the printer's own lock is released.
class ProgressPrinter {
public:
    using Write = std::function<void(const std::string& line)>;

    // `write` defaults to Console::err; `percentPerStep` divides 100.
    explicit ProgressPrinter(std::string label, Write write = {}, int percentPerStep = 10);

    void report(double fraction);

    // report() as a callback for an installer; it refers to this printer,
    // which must outlive the installer's run.
    std::function<void(double)> callback();

    // The tenth a fraction reaches: none for a fraction that is not finite,
    // 0 for a negative one, else the whole part of min(fraction, 1) x 10.
    static std::optional<int> step(double fraction);
    // The same in `steps` steps of the whole.
    static std::optional<int> step(double fraction, int steps);

private:
    std::string label_;
    Write write_;
    int percentPerStep_;
    Mutex mutex_;
    int lastStep_ AUREN_GUARDED_BY(mutex_) = -1;
};

}  // namespace auren
