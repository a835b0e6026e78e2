#pragma once

#include <optional>
#include <string_view>

// The length of time given to `--since`: a number and one unit, m, h, d or w
// in either case, with no blank between them ("90m", "1.5h", "7d", "2w").
namespace auren::HistorySince {

// The span in seconds; none when the text is not such a span, the number is
// not finite and greater than 0, or the span itself is not finite. The number
// is read in the C locale; a leading "+" is allowed. A caller that turns the
// span into a cut-off date saturates, since a span may exceed every date.
std::optional<double> interval(std::string_view text);

}  // namespace auren::HistorySince
