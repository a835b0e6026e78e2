#pragma once

#include <cstdint>
#include <string>

namespace auren::TimeFormat {

// How seconds are made whole.
enum class Rounding { toNearestOrAwayFromZero, toNearestOrEven, up, down, towardZero, awayFromZero };

// The most whole seconds any time text shows: 99,999 hours.
inline constexpr std::int64_t maximumSeconds = 359'996'400;

// Seconds made whole by `rule`: 0 for NaN, infinities, zero and negative
// values, at most maximumSeconds. Tested before any conversion, so no input
// overflows.
std::int64_t wholeSeconds(double seconds, Rounding rule);

// A length: whole seconds rounded to nearest, halves away from zero; "mm:ss"
// under an hour, "h:mm:ss" from one hour on (59.5 gives "01:00", 3725 gives
// "1:02:05").
std::string duration(double seconds);
// The same layout with whole seconds rounded down (59.5 gives "00:59").
std::string compact(double seconds);
// A time of the timeline, rounded down: "hh:mm:ss", hours at least two
// digits (3725 gives "01:02:05"; the cap gives "99999:00:00").
std::string clock(double seconds);

}  // namespace auren::TimeFormat
