#pragma once

#include <cstdint>
#include <string>

namespace auren {

// The clock and size texts of the meeting views and of a meeting's closing
// summary. Numbers are written the same way whatever the user's locale.
namespace MeetingFormat {

// Seconds as "h:mm:ss", hours not padded and not wrapped: a value that is
// not finite counts as 0, the value is clamped to 0 ... 1,000,000,000 and cut
// to whole seconds (59.9 gives "0:00:59", 90000 gives "25:00:00").
std::string clock(double seconds);

// Bytes as gigabytes of 1,000,000,000 with one decimal, "1.5 GB"; a negative
// count counts as 0.
std::string gigabytes(std::int64_t bytes);

// Bytes as gigabytes with one decimal above 999,999,999 ("1.0 GB"), else as
// whole megabytes of 1,000,000, the rest dropped ("999 MB"); a negative count
// counts as 0.
std::string size(std::int64_t bytes);

}  // namespace MeetingFormat

}  // namespace auren
