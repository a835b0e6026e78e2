/*
 * Turns a diarizer's raw output for one track into segments in time order, each with the number of
 * other clusters that overlap it, and a summary per cluster. normalize filters the raw segments
 * and prefixes their speaker ids with the track, ranks the ids, sorts, counts overlaps and only
 * then moves the segments into the result. The ranks break ties in the sort and serve as indices
 * after it, so they must be set first.
 */
#include "AurenSpeakers/Diarization/DiarizationNormalizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Diarization/Intervals.hpp"

namespace auren::DiarizationNormalizer {

namespace {

// Shortest segment kept: 50 ms less a nanosecond.
constexpr double normalizerMinimumSeconds = 0.049999999;
// Segments overlap when one starts more than this before the other ends.
constexpr double normalizerTolerance = 1e-9;

// A kept segment with its cluster as a number, so that sorting and overlap checks compare integers
// instead of strings.
struct NormalizerEntry {
    DiarizationSegment segment;
    std::size_t cluster = 0;  // rank of the cluster's composed id
};

}  // namespace

TrackDiarization normalize(const DiarizerOutput& output, const std::string& track) {
    std::vector<NormalizerEntry> entries;
    entries.reserve(output.segments.size());
    // Cluster ids compare by their composed forms; the composed form of each
    // id is worked out once.
    std::unordered_map<std::string, std::string> composedIDs;
    for (const RawDiarizationSegment& raw : output.segments) {
        if (!std::isfinite(raw.start) || !std::isfinite(raw.end)) continue;
        if (!(raw.end - raw.start >= normalizerMinimumSeconds)) continue;
        std::string clusterID = track + ":" + raw.speaker;
        // Ids with different bytes but the same composed form get one rank below and so count as
        // one cluster.
        if (composedIDs.find(clusterID) == composedIDs.end()) composedIDs.emplace(clusterID, Unicode::nfc(clusterID));
        entries.push_back({DiarizationSegment{track, std::move(clusterID), raw.start, raw.end, 0, raw.quality}, 0});
    }

    // Rank the distinct composed ids; byte order of UTF-8 is scalar order.
    std::map<std::string, std::size_t> ranks;
    for (const auto& [id, composed] : composedIDs) ranks.emplace(composed, 0);
    std::size_t rank = 0;
    for (auto& [composed, value] : ranks) value = rank++;
    for (NormalizerEntry& entry : entries) entry.cluster = ranks.at(composedIDs.at(entry.segment.clusterID));

    std::stable_sort(entries.begin(), entries.end(), [](const NormalizerEntry& a, const NormalizerEntry& b) {
        if (a.segment.start != b.segment.start) return a.segment.start < b.segment.start;
        if (a.cluster != b.cluster) return a.cluster < b.cluster;
        return a.segment.end < b.segment.end;
    });

    std::vector<std::set<std::size_t>> others(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double until = entries[i].segment.end - normalizerTolerance;
        // Sorted starts let the loop stop at the first segment that begins too late. A segment
        // that starts at 5 doesn't overlap one that ends at 5.
        for (std::size_t j = i + 1; j < entries.size() && entries[j].segment.start < until; ++j) {
            if (entries[i].cluster == entries[j].cluster) continue;
            others[i].insert(entries[j].cluster);
            // Recorded both ways, as j is not compared with earlier segments again. The sets count
            // clusters, not segments: A [0, 10] with B [2, 3] and B [5, 6] gets 1.
            others[j].insert(entries[i].cluster);
        }
    }

    TrackDiarization result{track, TrackPolicy::diarized(), {}, {}};
    result.segments.reserve(entries.size());
    std::vector<std::vector<SecondsRange>> rangesByCluster(ranks.size());
    // The position of each cluster's first segment, whose id names it.
    std::vector<std::size_t> firstByCluster(ranks.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        NormalizerEntry& entry = entries[i];
        entry.segment.overlapCount = static_cast<std::int64_t>(others[i].size());
        rangesByCluster[entry.cluster].push_back({entry.segment.start, entry.segment.end});
        result.segments.push_back(std::move(entry.segment));
        // entries.size() means no segment yet. Each rank comes from a kept segment, so every
        // cluster has a real position by the end of the loop.
        if (firstByCluster[entry.cluster] == entries.size()) firstByCluster[entry.cluster] = i;
    }
    result.clusters.reserve(ranks.size());
    for (std::size_t cluster = 0; cluster < ranks.size(); ++cluster) {
        result.clusters.push_back(ClusterSummary{result.segments[firstByCluster[cluster]].clusterID, track,
                                                 Intervals::coveredSeconds(std::move(rangesByCluster[cluster]))});
    }
    return result;
}

}  // namespace auren::DiarizationNormalizer
