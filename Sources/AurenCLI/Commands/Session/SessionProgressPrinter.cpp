/*
 * Thins a stream of progress reports by remembering the last message and the highest tenth printed
 * for it, and choosing under the lock whether a report earns a line.
 */
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"

#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

SessionProgressPrinter::SessionProgressPrinter(Write write)
    : write_(write ? std::move(write) : Write([](const std::string& line) { Console::err(line); })) {}

void SessionProgressPrinter::report(const std::string& message, std::optional<double> fraction) {
    // No fraction becomes -1, below every real step, so a plain repeat never prints while a first
    // 0 % still does.
    const int step = fraction ? ProgressPrinter::step(*fraction).value_or(0) : -1;
    std::string line;
    {
        const MutexLock lock(mutex_);
        if (message_ == message) {
            // With step_ at 3, a repeat at 0.35 stops here; one at 0.42 gives step 4 and prints
            // "<message> 40 %".
            if (step_ >= step) return;
            step_ = step;
            line = message + " " + std::to_string(step * 10) + " %";
        } else {
            message_ = message;
            step_ = step;
            line = message;
        }
    }
    write_(line);
}

}  // namespace auren
