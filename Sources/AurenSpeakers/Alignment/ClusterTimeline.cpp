/*
 * Groups diarized segments by cluster and answers time queries on each group: which segments lie
 * near a span, how much of it is covered and how far off the nearest range is. make builds the two
 * views these need, the raw segments and their merged union. The queries use binary search, so
 * they rely on the order that make sets up.
 */
#include "AurenSpeakers/Alignment/ClusterTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "AurenSpeakers/Diarization/Intervals.hpp"

namespace auren {

namespace {
constexpr double clusterTimelineEpsilon = 1e-9;
}  // namespace

std::vector<ClusterTimeline> ClusterTimeline::make(const std::vector<DiarizationSegment>& segments) {
    std::map<std::string, std::vector<SecondsRange>> byCluster;
    for (const auto& segment : segments) {
        if (std::isfinite(segment.start) && std::isfinite(segment.end) && segment.start < segment.end) {
            byCluster[segment.clusterID].push_back(SecondsRange{segment.start, segment.end});
        }
    }
    std::vector<ClusterTimeline> timelines;
    timelines.reserve(byCluster.size());
    for (auto& [cluster, ranges] : byCluster) {
        std::sort(ranges.begin(), ranges.end(), [](const SecondsRange& a, const SecondsRange& b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        ClusterTimeline timeline;
        timeline.clusterID = cluster;
        timeline.unionRanges = Intervals::unionOf(ranges);
        // Must run before ranges is moved from below; segmentsNear needs this maximum to find long
        // segments that began early.
        for (const auto& range : ranges) timeline.maxDuration = std::max(timeline.maxDuration, range.end - range.start);
        timeline.segments = std::move(ranges);
        timelines.push_back(std::move(timeline));
    }
    return timelines;
}

std::vector<SecondsRange> ClusterTimeline::segmentsNear(double a, double b) const {
    // No segment that starts earlier can reach a. With a longest segment of 4 s and a = 10, one
    // that starts at 5 ends by 9, so the search begins at 6.
    const double from = a - maxDuration - clusterTimelineEpsilon;
    auto it = std::lower_bound(segments.begin(), segments.end(), from,
                               [](const SecondsRange& r, double value) { return r.start < value; });
    std::vector<SecondsRange> near;
    for (; it != segments.end() && !(it->start > b + clusterTimelineEpsilon); ++it) {
        // Starts ascend but ends need not, so segments that ended before a are skipped one by one.
        if (it->end >= a - clusterTimelineEpsilon) near.push_back(*it);
    }
    return near;
}

double ClusterTimeline::coveredBy(const std::vector<SecondsRange>& unionRanges, double s, double e) {
    if (!(s < e)) return 0;
    // Sorted, disjoint ranges also have ascending ends, so the first end after s can be searched
    // for. For [0, 2] and [3, 5] with s = 1 and e = 4 the sum is 1 + 1 = 2.
    auto it = std::upper_bound(unionRanges.begin(), unionRanges.end(), s,
                               [](double value, const SecondsRange& r) { return value < r.end; });
    double covered = 0;
    for (; it != unionRanges.end() && it->start < e; ++it) {
        covered += std::max(0.0, std::min(e, it->end) - std::max(s, it->start));
    }
    return covered;
}

double ClusterTimeline::gapSeconds(double s, double e) const {
    double best = std::numeric_limits<double>::infinity();
    auto it = std::lower_bound(unionRanges.begin(), unionRanges.end(), s,
                               [](const SecondsRange& r, double value) { return r.end < value; });
    // The last range ending before the word, and the first one ending at or
    // after its start: no other range can be nearer.
    if (it != unionRanges.begin()) {
        const auto& before = *(it - 1);
        best = std::min(best, std::max({before.start - e, s - before.end, 0.0}));
    }
    if (it != unionRanges.end()) best = std::min(best, std::max({it->start - e, s - it->end, 0.0}));
    return best;
}

}  // namespace auren
