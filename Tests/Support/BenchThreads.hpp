#pragma once

#include <cstdlib>

#include "AurenCore/Base/SideBySide.hpp"

namespace auren::testsupport {

// The thread count a benchmark runs an engine on: the count the variable
// `name` gives, `unset` when it is not set or empty, and one a core this
// process may use when either is 0 (as the tool runs).
inline int benchThreads(const char* name, int unset) {
    const char* value = std::getenv(name);
    const int threads = value != nullptr && *value != '\0' ? std::atoi(value) : unset;
    if (threads > 0) return threads;
    return static_cast<int>(usableCores());
}

}  // namespace auren::testsupport
