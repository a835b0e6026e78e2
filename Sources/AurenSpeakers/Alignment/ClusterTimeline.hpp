#pragma once

#include <string>
#include <vector>

#include "AurenCore/Speakers/DiarizationSegment.hpp"
#include "AurenSpeakers/Diarization/SecondsRange.hpp"

namespace auren {

// The segments of one diarization cluster, prepared for lookups by time.
struct ClusterTimeline {
    std::string clusterID;
    std::vector<SecondsRange> segments;  // by start, then end
    std::vector<SecondsRange> unionRanges;  // sorted, disjoint, merged
    double maxDuration = 0;              // the longest segment

    // One timeline per cluster id, in ascending id order, of the segments
    // whose times are finite and whose start is below their end.
    static std::vector<ClusterTimeline> make(const std::vector<DiarizationSegment>& segments);

    // The segments with start <= b and end >= a (a nanosecond's tolerance
    // each way), in timeline order: touching segments count.
    std::vector<SecondsRange> segmentsNear(double a, double b) const;

    // The seconds of [s, e] covered by the union; 0 unless s < e.
    double coveredSeconds(double s, double e) const { return coveredBy(unionRanges, s, e); }
    // The same for any sorted, disjoint ranges.
    static double coveredBy(const std::vector<SecondsRange>& unionRanges, double s, double e);

    // The smallest gap between [s, e] and a range of the union, 0 when they
    // touch or overlap; infinite for an empty union.
    double gapSeconds(double s, double e) const;

    bool operator==(const ClusterTimeline&) const = default;
};

}  // namespace auren
