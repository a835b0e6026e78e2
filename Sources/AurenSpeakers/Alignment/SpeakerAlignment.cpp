/*
 * Picks the transcript segments that belong to one audio track and puts them in time order. The
 * index version does the work; trackSegments copies the segments it points to.
 */
#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auren::SpeakerAlignment {

std::vector<std::size_t> trackSegmentIndices(const std::vector<TranscriptSegment>& segments,
                                            const std::string& track, std::optional<bool> includeUntracked) {
    // An explicit true or false wins over the scan. Left open, one segment that names another
    // track is enough to leave the untracked ones out.
    const bool untracked = includeUntracked.value_or(std::none_of(
        segments.begin(), segments.end(), [&](const TranscriptSegment& s) { return s.track && *s.track != track; }));
    std::vector<std::size_t> kept;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const auto& segment = segments[index];
        if (segment.track ? *segment.track == track : untracked) kept.push_back(index);
    }
    // A NaN start compared directly would break the strict weak ordering that the sort needs;
    // mapped to infinity it goes last.
    const auto key = [&](std::size_t index) {
        const double start = segments[index].start;
        return std::isfinite(start) ? start : std::numeric_limits<double>::infinity();
    };
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return kept;
}

std::vector<TranscriptSegment> trackSegments(const std::vector<TranscriptSegment>& segments,
                                             const std::string& track, std::optional<bool> includeUntracked) {
    std::vector<TranscriptSegment> kept;
    for (const std::size_t index : trackSegmentIndices(segments, track, includeUntracked)) {
        kept.push_back(segments[index]);
    }
    return kept;
}

}  // namespace auren::SpeakerAlignment
