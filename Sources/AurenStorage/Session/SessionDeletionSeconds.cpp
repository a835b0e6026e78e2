// How much audio a manifest's chunks cover: the union of their intervals per
// track, so that overlapping chunks are counted once.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// Sorts the track's intervals by start and adds only what lies beyond `reach`, the furthest end so
// far. Chunks 0-10, 5-12 and 20-25 give 10 + 2 + 5 = 17 seconds; the gap from 12 to 20 is not
// counted. With `from` 8 the first two are clipped to 8-10 and 8-12, and the total is 4 + 5 = 9.
double SessionManifest::audioSeconds(const std::string& track, double from) const {
    std::vector<std::pair<double, double>> intervals;
    for (const auto& chunk : chunks) {
        if (chunk.track != track || !std::isfinite(chunk.start) || !std::isfinite(chunk.end)) continue;
        const double start = std::max(chunk.start, from);
        if (start < chunk.end) intervals.emplace_back(start, chunk.end);
    }
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double reach = -std::numeric_limits<double>::infinity();
    double total = 0;
    for (const auto& [start, end] : intervals) {
        if (end <= reach) continue;
        total += end - std::max(reach, start);
        reach = end;
    }
    return total;
}

// Takes the longest track, not the sum: tracks covering 60 and 55 seconds give 60. No chunks give
// 0.
double SessionManifest::savedSeconds() const {
    std::set<std::string> tracks;
    for (const auto& chunk : chunks) tracks.insert(chunk.track);
    double longest = 0;
    for (const auto& track : tracks) {
        longest = std::max(longest, audioSeconds(track, -std::numeric_limits<double>::infinity()));
    }
    return longest;
}

}  // namespace auren
