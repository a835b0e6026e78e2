#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace auren::ListNumbers {

// How a list level writes its item numbers.
enum class Style { decimal, decimalZero, lowerLetter, upperLetter, lowerRoman, upperRoman, none };

// The number in that style: 1 "1", 27 "aa" (letters repeat as word
// processors write them), 4 "iv"; numbers below 1 in decimal.
std::string formatted(std::int64_t number, Style style);

// The item counts of one list: a count per level, deeper levels starting
// over when a shallower item comes.
class Counter {
public:
    // Counts one item at `level` (0 is the outermost) and returns its number,
    // `start` for the first item of its level since a shallower one.
    std::int64_t next(int level, std::int64_t start);
    // The current number of `level` (`start` when none was counted).
    std::int64_t current(int level, std::int64_t start) const;

private:
    std::map<int, std::int64_t> counts_;
};

}  // namespace auren::ListNumbers
