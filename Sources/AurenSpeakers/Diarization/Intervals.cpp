/*
 * Reduces a list of time ranges to disjoint ones by sorting and a single merging sweep, and
 * measures covered time by summing what that sweep leaves.
 */
#include "AurenSpeakers/Diarization/Intervals.hpp"

#include <algorithm>
#include <utility>

namespace auren::Intervals {

std::vector<SecondsRange> unionOf(std::vector<SecondsRange> ranges) {
    // What remains has no time that is not a number, so the sort is total.
    std::erase_if(ranges, [](const SecondsRange& range) { return !(range.start < range.end); });
    std::sort(ranges.begin(), ranges.end(), [](const SecondsRange& a, const SecondsRange& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    std::vector<SecondsRange> merged;
    merged.reserve(ranges.size());
    for (const SecondsRange& range : ranges) {
        // Sorted by start, a range can only meet the last merged one. The larger end is kept
        // because a range may lie inside it: (2, 3) leaves (1, 5) as it is.
        if (!merged.empty() && range.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

double coveredSeconds(std::vector<SecondsRange> ranges) {
    double total = 0;
    for (const SecondsRange& range : unionOf(std::move(ranges))) total += range.end - range.start;
    return total;
}

}  // namespace auren::Intervals
