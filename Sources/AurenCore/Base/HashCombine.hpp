#pragma once

#include <cstddef>

namespace auren {

// Folds the hash `value` of one more part into `seed`, the hash of the parts
// before it (the golden-ratio mix): for the hash of a value made of parts.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace auren
