#pragma once

#include <cstdint>

namespace auren {

// Integers from `lowerBound` up to but not including `upperBound`: the word
// positions of a change, or the UTF-16 units of a stretch of segment text. A
// range whose upper bound is not past its lower bound holds nothing.
struct HalfOpenRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t count() const noexcept { return upperBound > lowerBound ? upperBound - lowerBound : 0; }
    bool isEmpty() const noexcept { return upperBound <= lowerBound; }
    bool contains(std::int64_t value) const noexcept { return value >= lowerBound && value < upperBound; }
    // Some integer lies in both.
    bool overlaps(const HalfOpenRange& other) const noexcept {
        return !isEmpty() && !other.isEmpty() && lowerBound < other.upperBound && other.lowerBound < upperBound;
    }

    bool operator==(const HalfOpenRange&) const = default;
};

}  // namespace auren
