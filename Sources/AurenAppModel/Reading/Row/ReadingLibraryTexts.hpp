#pragma once

#include <string>

// The two time texts of the Reading interface. Pure; callable from any
// thread.
namespace auren::ReadingLibrary {

// A finished reading's length, rounded: "42 s" below a minute, "13 min"
// below an hour, "1 h" or "1 h 31 min" beyond (seconds rounded half away
// from zero, then minutes rounded half up); empty for a value that is not
// finite or is below 0.
std::string durationText(double seconds);

// A position or a length on the seek bar: "m:ss" below an hour,
// "h:mm:ss" from an hour on, seconds cut toward zero; "0:00" for a value
// that is not finite or is below 0.
std::string clockText(double seconds);

}  // namespace auren::ReadingLibrary
