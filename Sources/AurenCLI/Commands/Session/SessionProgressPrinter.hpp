#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The progress lines of the session commands that work on a saved meeting:
// each new message once; the same message again, with a fraction, as
// "<message> <n> %" each time the fraction reaches another tenth (a fraction
// that is not finite or below 0 counts as 0, one above 1 as 1). A repeat
// without a fraction, or one that reaches no new tenth, prints nothing; a
// message after another one starts again. Safe to call from any thread; each
// line is written after the printer's own lock is released.
class SessionProgressPrinter {
public:
    using Write = std::function<void(const std::string& line)>;

    // `write` defaults to Console::err.
    explicit SessionProgressPrinter(Write write = {});

    void report(const std::string& message, std::optional<double> fraction = std::nullopt);

private:
    Write write_;
    Mutex mutex_;
    std::optional<std::string> message_ AUREN_GUARDED_BY(mutex_);
    int step_ AUREN_GUARDED_BY(mutex_) = -1;
};

}  // namespace auren
