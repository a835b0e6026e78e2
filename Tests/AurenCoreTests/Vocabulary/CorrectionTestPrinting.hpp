#pragma once

#include <ostream>

#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

// Readable rules in test failures: heard → meant.
inline void PrintTo(const Correction& correction, std::ostream* out) {
    *out << '"' << correction.heard << "\" -> \"" << correction.meant << '"';
}

}  // namespace auren
