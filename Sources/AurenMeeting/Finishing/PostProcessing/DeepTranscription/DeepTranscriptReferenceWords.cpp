/*
 * Turns the recorded transcript into sorted time intervals and answers whether one of them lies
 * near a given stretch. The constructor gathers the intervals by track, with a separate list for
 * segments that name none, and indexes each list once it is complete. A query is then one binary
 * search and one comparison, which works only while starts are sorted and both arrays have equal
 * length.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptReferenceWords.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::DeepTranscriptGuards {

namespace {

using ReferenceInterval = std::pair<double, double>;

ReferenceWords::Spans indexedSpans(std::vector<ReferenceInterval> intervals) {
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const ReferenceInterval& a, const ReferenceInterval& b) { return a.first < b.first; });
    ReferenceWords::Spans spans;
    spans.starts.reserve(intervals.size());
    spans.reach.reserve(intervals.size());
    double reach = -INFINITY;
    for (const auto& [start, end] : intervals) {
        // The running maximum keeps a long early interval visible behind later short ones: 0...10
        // followed by 2...3 gives a reach of 10, 10.
        reach = std::max(reach, end);
        spans.starts.push_back(start);
        spans.reach.push_back(reach);
    }
    return spans;
}

}  // namespace

bool ReferenceWords::Spans::supports(double start, double end, double padding) const {
    // k counts the intervals that start no later than the padded end; one of them touches the
    // stretch exactly when their largest end gets to the padded start. With 0...10 and 2...3, the
    // stretch 8...9 and padding 0.5, k is 2 and 10 >= 7.5 holds; for 11...12, 10 >= 10.5 fails.
    const auto k = std::upper_bound(starts.begin(), starts.end(), end + padding) - starts.begin();
    return k > 0 && reach[static_cast<std::size_t>(k - 1)] >= start - padding;
}

ReferenceWords::ReferenceWords(const std::vector<TranscriptSegment>& reference) {
    std::unordered_map<std::string, std::vector<ReferenceInterval>> byTrack;
    std::vector<ReferenceInterval> withoutTrack;
    for (const TranscriptSegment& segment : reference) {
        if (Unicode::isBlank(segment.text)) continue;
        auto& intervals = segment.track ? byTrack[*segment.track] : withoutTrack;
        const auto words = WordTiming::effectiveWords(segment);
        const auto add = [&intervals](double start, double end) {
            // A NaN start would break the ordering that the sort and the binary search rely on.
            if (std::isfinite(start) && std::isfinite(end)) intervals.emplace_back(start, end);
        };
        if (words.empty()) add(segment.start, segment.end);
        for (const EffectiveWord& word : words) add(word.start, word.end);
    }
    for (auto& [track, intervals] : byTrack) tracks.emplace(track, indexedSpans(std::move(intervals)));
    untracked = indexedSpans(std::move(withoutTrack));
}

}  // namespace auren::DeepTranscriptGuards
