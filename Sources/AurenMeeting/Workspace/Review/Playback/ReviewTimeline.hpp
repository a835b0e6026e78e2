#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace auren {

// Which turn and word play at a time on the review's playback timeline, and
// where the commands that jump to the next or previous turn land. Times are
// seconds.
namespace ReviewTimeline {

// A word counts as playing this much before its start.
inline constexpr double wordTolerance = 0.01;
// Within this long of a turn's start, "previous" goes to the turn before.
inline constexpr double previousGrace = 1.5;
// "Next" skips a turn that starts within this long after the time.
inline constexpr double nextSkip = 0.05;

// Among the (start, end) turns holding `time` (start <= time < end), the one
// starting last; the last in the list on equal starts.
std::optional<std::size_t> turnIndex(double time, const std::vector<std::pair<double, double>>& turns);
// The last word whose start is at most `time` + wordTolerance.
std::optional<std::size_t> wordIndex(double time, const std::vector<double>& starts);
// The earliest finite start later than `time` + nextSkip.
std::optional<double> nextTurnStart(double time, const std::vector<double>& starts);
// The start of the turn playing at `time`, or of the one before it when
// `time` is less than previousGrace into it; 0 when there is none.
double previousTurnStart(double time, const std::vector<double>& starts);

}  // namespace ReviewTimeline

}  // namespace auren
