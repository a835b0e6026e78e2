#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auren::SpeakerAlignment {

std::vector<TranscriptSegment> trackSegments(const std::vector<TranscriptSegment>& segments,
                                             const std::string& track, std::optional<bool> includeUntracked) {
    const bool untracked = includeUntracked.value_or(std::none_of(
        segments.begin(), segments.end(), [&](const TranscriptSegment& s) { return s.track && *s.track != track; }));
    std::vector<TranscriptSegment> kept;
    for (const auto& segment : segments) {
        if (segment.track ? *segment.track == track : untracked) kept.push_back(segment);
    }
    const auto key = [](const TranscriptSegment& s) {
        return std::isfinite(s.start) ? s.start : std::numeric_limits<double>::infinity();
    };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const TranscriptSegment& a, const TranscriptSegment& b) { return key(a) < key(b); });
    return kept;
}

}  // namespace auren::SpeakerAlignment
