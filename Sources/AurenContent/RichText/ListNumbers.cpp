/*
 * Writes list item numbers as text and keeps the counts behind them. A caller first counts an item
 * with Counter::next, then asks Counter::current for each level it wants to show and passes the
 * number to formatted. formatted settles the special cases before it picks a numeral helper, so
 * the helpers can rely on a number of at least 1.
 */
#include "AurenContent/RichText/ListNumbers.hpp"

#include <array>
#include <utility>

namespace auren::ListNumbers {

namespace {

// Works greedily down the table, which must stay in descending order with the subtractive pairs in
// place: 1994 takes m, cm, xc and iv and becomes "mcmxciv". Numbers from 4000 up are written in
// decimal. Zero or less would give an empty string, so callers must pass at least 1.
std::string romanNumeral(std::int64_t number, bool upper) {
    static constexpr std::array<std::pair<std::int64_t, const char*>, 13> parts = {{{1000, "m"},
                                                                                     {900, "cm"},
                                                                                     {500, "d"},
                                                                                     {400, "cd"},
                                                                                     {100, "c"},
                                                                                     {90, "xc"},
                                                                                     {50, "l"},
                                                                                     {40, "xl"},
                                                                                     {10, "x"},
                                                                                     {9, "ix"},
                                                                                     {5, "v"},
                                                                                     {4, "iv"},
                                                                                     {1, "i"}}};
    if (number > 3999) return std::to_string(number);
    std::string text;
    for (const auto& [value, letters] : parts) {
        while (number >= value) {
            text += letters;
            number -= value;
        }
    }
    if (upper) {
        for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The letter is picked by the remainder and its repeat count by the quotient: for 28, 27 % 26 = 1
// picks "b" and 27 / 26 + 1 = 2 gives "bb". The bound keeps a large number from making a huge
// string: 26000 is 1000 letters, 26001 is decimal. Needs a number of at least 1.
std::string letterNumeral(std::int64_t number, bool upper) {
    if (number > 26 * 1000) return std::to_string(number);
    const char letter = static_cast<char>((upper ? 'A' : 'a') + (number - 1) % 26);
    return std::string(static_cast<std::size_t>((number - 1) / 26 + 1), letter);
}

}  // namespace

std::string formatted(std::int64_t number, Style style) {
    // Tested before the range check so that a level without numbers stays empty for zero and
    // negative numbers too.
    if (style == Style::none) return {};
    if (number < 1) return std::to_string(number);
    switch (style) {
        case Style::decimal:
        case Style::none:
            return std::to_string(number);
        case Style::decimalZero:
            return number < 10 ? "0" + std::to_string(number) : std::to_string(number);
        case Style::lowerLetter:
            return letterNumeral(number, false);
        case Style::upperLetter:
            return letterNumeral(number, true);
        case Style::lowerRoman:
            return romanNumeral(number, false);
        case Style::upperRoman:
            return romanNumeral(number, true);
    }
    return std::to_string(number);
}

std::int64_t Counter::next(int level, std::int64_t start) {
    // Dropping the deeper counts is what restarts them: after 1, 1.1, 1.2 a new item at level 0
    // becomes 2, and the next one at level 1 finds no count and takes `start` again.
    counts_.erase(counts_.upper_bound(level), counts_.end());
    const auto found = counts_.find(level);
    const std::int64_t number = found == counts_.end() ? start : found->second + 1;
    counts_[level] = number;
    return number;
}

// Records nothing, so showing a level that has no items yet does not use up its first number: a
// later next() at that level still returns `start`.
std::int64_t Counter::current(int level, std::int64_t start) const {
    const auto found = counts_.find(level);
    return found == counts_.end() ? start : found->second;
}

}  // namespace auren::ListNumbers
