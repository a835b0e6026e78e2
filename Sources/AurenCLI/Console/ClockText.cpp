/*
 * Formats a count of seconds as clock text, bounding it first so that the integer conversion
 * cannot overflow.
 */
#include "AurenCLI/Console/ClockText.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace auren {

std::string clockText(double seconds, int hourDigits) {
    if (!(seconds >= 0)) seconds = 0;  // negative or not a number
    if (seconds > 1e9) seconds = 1e9;
    const auto whole = static_cast<std::int64_t>(seconds);
    char text[48];
    // 3725.9 is cut to 3725, giving 1, 62 % 60 = 2 and 5.
    std::snprintf(text, sizeof text, "%0*" PRId64 ":%02" PRId64 ":%02" PRId64, hourDigits, whole / 3600,
                  whole / 60 % 60, whole % 60);
    return text;
}

}  // namespace auren
