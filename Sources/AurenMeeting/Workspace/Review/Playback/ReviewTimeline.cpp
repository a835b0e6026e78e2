/*
 * Finds the playing turn and word and the targets of turn jumps by searching the given starts. The
 * functions share no state and accept turns in any order.
 */
#include "AurenMeeting/Workspace/Review/Playback/ReviewTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace auren::ReviewTimeline {

std::optional<std::size_t> turnIndex(double time, const std::vector<std::pair<double, double>>& turns) {
    std::optional<std::size_t> playing;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const auto& [start, end] = turns[i];
        if (!(start <= time && time < end)) continue;
        // `>=` lets the later entry win on equal starts.
        if (!playing || start >= turns[*playing].first) playing = i;
    }
    return playing;
}

std::optional<std::size_t> wordIndex(double time, const std::vector<double>& starts) {
    std::optional<std::size_t> playing;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // No early exit: in an unsorted list the highest matching index wins, not the latest
        // start.
        if (starts[i] <= time + wordTolerance) playing = i;
    }
    return playing;
}

std::optional<double> nextTurnStart(double time, const std::vector<double>& starts) {
    std::optional<double> next;
    for (const double start : starts) {
        if (!std::isfinite(start) || !(start > time + nextSkip)) continue;
        if (!next || start < *next) next = start;
    }
    return next;
}

double previousTurnStart(double time, const std::vector<double>& starts) {
    std::vector<double> sorted;
    std::copy_if(starts.begin(), starts.end(), std::back_inserter(sorted), [](double start) { return std::isfinite(start); });
    std::sort(sorted.begin(), sorted.end());
    const auto after = std::upper_bound(sorted.begin(), sorted.end(), time);
    if (after == sorted.begin()) return 0;
    const auto current = std::prev(after);
    // With starts 0, 10 and 20, time 22 goes back to 20, while 21 is only 1 s in and goes to 10.
    if (time - *current >= previousGrace) return *current;
    // The turn before: the greatest start below the current one.
    const auto firstOfCurrent = std::lower_bound(sorted.begin(), current, *current);
    // lower_bound passes over turns sharing the current start, so the jump does not land on the
    // same time again.
    if (firstOfCurrent == sorted.begin()) return 0;
    return *std::prev(firstOfCurrent);
}

}  // namespace auren::ReviewTimeline
