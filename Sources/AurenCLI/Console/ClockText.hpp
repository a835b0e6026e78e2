#pragma once

#include <string>

namespace auren {

// Seconds as "h:mm:ss": a value that is not a number counts as 0, the value
// is clamped to 0 ... 1,000,000,000 and cut to whole seconds; hours are not
// wrapped and take at least `hourDigits` digits ("01:02:05" with 2, "1:02:05"
// with 1, "100:00:00" either way).
std::string clockText(double seconds, int hourDigits);

}  // namespace auren
