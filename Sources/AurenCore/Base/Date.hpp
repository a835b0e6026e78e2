#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// A point in wall-clock time, as stored in files.
using Date = std::chrono::sys_time<std::chrono::nanoseconds>;

// The date form of every record: internet date-time in UTC to the whole
// second, "2024-03-05T14:07:09Z".
namespace ISO8601 {

// Writes the whole second the date falls in (fractions are dropped, never rounded up).
std::string format(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset.
// Fractions of a second, a missing zone or any other form give nothing.
std::optional<Date> parse(std::string_view text);

}  // namespace ISO8601

// Whole seconds since 1970 as a Date; a convenience for tests and fixtures.
inline Date dateFromUnixSeconds(std::int64_t seconds) {
    return Date{std::chrono::seconds{seconds}};
}

}  // namespace auren
