/*
 * Takes the words of a track, labels them with speakers and can estimate how far the diarizer's
 * times are off. On a diarized track assignWords collects the words, lets label pick a cluster by
 * coverage or else by nearness, and runs smoothFlicker last because that compares the labels of
 * neighbouring words. estimateOffset stands apart: it returns a shift and changes nothing, and
 * assignWords uses the diarization's times as they come.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"
#include "AurenSpeakers/Diarization/Intervals.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::SpeakerAlignment {

namespace {

constexpr double alignmentEps = timeTolerance;

double alignmentCoverage(const std::vector<SecondsRange>& measured, const std::vector<SecondsRange>& unionRanges,
                         double offset) {
    double total = 0;
    // Moving the words back by the offset equals moving the diarizer's ranges forward by it, and
    // spares rebuilding the union for each shift tried.
    for (const auto& word : measured) total += ClusterTimeline::coveredBy(unionRanges, word.start - offset, word.end - offset);
    return total;
}

// The start of the first segment of `timeline` near [a, b] that `accept`
// takes; +∞ when there is none.
template <typename Accept>
double alignmentFirstStart(const ClusterTimeline& timeline, double a, double b, Accept accept) {
    for (const auto& segment : timeline.segmentsNear(a, b)) {
        if (accept(segment)) return segment.start;
    }
    return std::numeric_limits<double>::infinity();
}

// Of the candidate timelines, the one with the smallest key, then the
// smaller cluster id (timelines come in id order).
template <typename Key>
std::size_t alignmentPick(const std::vector<std::size_t>& candidates, Key key) {
    // candidates must not be empty. Only a strictly smaller key replaces the winner, so equal
    // keys, two infinite ones included, leave the earlier candidate in place.
    std::size_t winner = candidates.front();
    if (candidates.size() == 1) return winner;
    double best = key(winner);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const double value = key(candidates[i]);
        if (value < best) {
            best = value;
            winner = candidates[i];
        }
    }
    return winner;
}

AlignedWord alignmentLabelCovered(AlignedWord word, const std::vector<ClusterTimeline>& timelines,
                                  const std::vector<double>& covered, double best,
                                  const AlignmentParameters& parameters) {
    const double s = word.start;
    const double e = word.end;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < timelines.size(); ++i) {
        // Coverages within the tolerance of the best count as tied, so that rounding noise doesn't
        // decide between two clusters; the earlier start does.
        if (covered[i] >= best - alignmentEps) candidates.push_back(i);
    }
    const std::size_t winner = alignmentPick(candidates, [&](std::size_t i) {
        return alignmentFirstStart(timelines[i], s, e, [&](const SecondsRange& r) {
            // Only segments that really overlap the word count here; segmentsNear also returns
            // those that merely touch it.
            return std::min(e, r.end) - std::max(s, r.start) > alignmentEps;
        });
    });
    word.label = timelines[winner].clusterID;
    word.coveredSeconds = covered[winner];
    word.overlapClusters.clear();
    // The lower of the two limits applies. With a fraction of 0.5 and a limit of 0.2 s, a 1 s word
    // needs 0.2 s of another cluster and a 0.3 s word needs 0.15 s.
    const double threshold = std::min((e - s) * parameters.overlapMinFraction, parameters.overlapMinSeconds);
    for (std::size_t i = 0; i < timelines.size(); ++i) {
        // Without the first check on covered[i], a threshold of 0 would list clusters that don't
        // cover the word at all.
        if (i != winner && covered[i] > alignmentEps && covered[i] >= threshold - alignmentEps) {
            word.overlapClusters.push_back(timelines[i].clusterID);
        }
    }
    return word;
}

AlignedWord alignmentLabelSnapped(AlignedWord word, const std::vector<ClusterTimeline>& timelines,
                                  const AlignmentParameters& parameters) {
    const double s = word.start;
    const double e = word.end;
    std::vector<double> gaps;
    gaps.reserve(timelines.size());
    double m = std::numeric_limits<double>::infinity();
    for (const auto& timeline : timelines) {
        gaps.push_back(timeline.gapSeconds(s, e));
        m = std::min(m, gaps.back());
    }
    if (!(m <= parameters.gapSnapSeconds + alignmentEps)) return word;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < timelines.size(); ++i) {
        if (gaps[i] <= m + alignmentEps) candidates.push_back(i);
    }
    const std::size_t winner = alignmentPick(candidates, [&](std::size_t i) {
        // The span is widened by the gap m so that segments at that distance are found; the filter
        // then keeps those that lie m away, within the tolerance.
        return alignmentFirstStart(timelines[i], s - m, e + m, [&](const SecondsRange& r) {
            return std::abs(std::max({r.start - e, s - r.end, 0.0}) - m) <= alignmentEps;
        });
    });
    word.label = timelines[winner].clusterID;
    // Zero even when the gap is 0: a word without length inside a segment comes here too, as it
    // has no seconds to cover.
    word.coveredSeconds = 0;
    word.overlapClusters.clear();
    return word;
}

}  // namespace

std::vector<AlignedWord> trackWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                    std::optional<bool> includeUntracked) {
    std::vector<AlignedWord> words;
    for (const std::size_t index : trackSegmentIndices(segments, track, includeUntracked)) {
        const auto& segment = segments[index];
        const auto effective = WordTiming::effectiveWords(segment);
        for (std::size_t position = 0; position < effective.size(); ++position) {
            const auto& word = effective[position];
            if (!std::isfinite(word.start) || !std::isfinite(word.end)) continue;
            AlignedWord aligned;
            // position counts the skipped words too, so a ref keeps pointing at the word's place
            // in the effective words.
            aligned.ref = WordRef{segment.id, static_cast<std::int64_t>(position)};
            aligned.track = track;
            aligned.start = word.start;
            aligned.end = std::max(word.start, word.end);
            aligned.estimated = word.estimated;
            words.push_back(std::move(aligned));
        }
    }
    return words;
}

double estimateOffset(const std::vector<TranscriptSegment>& segments, const std::string& track,
                      std::optional<bool> includeUntracked, const TrackDiarization& diarization,
                      const AlignmentParameters& parameters) {
    const double search = parameters.offsetSearchSeconds;
    const double step = parameters.offsetStepSeconds;
    // Rules out NaN, infinity and a zero step before the division below.
    if (!std::isfinite(search) || !(search > 0) || !std::isfinite(step) || !(step > 0)) return 0;
    std::vector<SecondsRange> measured;
    for (const std::size_t index : trackSegmentIndices(segments, track, includeUntracked)) {
        for (const auto& word : WordTiming::effectiveWords(segments[index])) {
            if (!word.estimated && std::isfinite(word.start) && std::isfinite(word.end) && word.start < word.end) {
                measured.push_back(SecondsRange{word.start, word.end});
            }
        }
    }
    if (measured.size() < offsetMinimumWords) return 0;
    std::vector<SecondsRange> ranges;
    ranges.reserve(diarization.segments.size());
    for (const auto& segment : diarization.segments) ranges.push_back(SecondsRange{segment.start, segment.end});
    // Merged over all clusters: what matters here is whether anyone speaks, not who.
    const auto unionRanges = Intervals::unionOf(std::move(ranges));
    if (unionRanges.empty()) return 0;
    const double base = alignmentCoverage(measured, unionRanges, 0);
    // The small addition saves a step that rounding would lose: 0.3 / 0.1 comes out just under 3
    // and would floor to 2.
    const double steps = std::floor(search / step + alignmentEps);
    // Capped while still a double, since casting a value too big for long long is undefined; the
    // cap also bounds the loop.
    const long long n = steps > 100000 ? 100000 : static_cast<long long>(steps);
    if (n < 1) return 0;
    double best = base;
    double bestOffset = 0;
    for (long long j = 1; j <= n; ++j) {
        for (const double sign : {-1.0, 1.0}) {
            // Rounded to whole microseconds, so that 3 * 0.1 yields 0.3 and not
            // 0.30000000000000004.
            const double x = std::round(sign * (static_cast<double>(j) * step) * 1000000.0) / 1000000.0;
            const double value = alignmentCoverage(measured, unionRanges, x);
            // Shifts are tried in order of size, negative first, and a near-equal value doesn't
            // replace the best; the tie rule rests on both.
            if (value > best + alignmentEps) {
                best = value;
                bestOffset = x;
            }
        }
    }
    if (bestOffset == 0) return 0;
    // A base of 100 s needs at least 101 s; from a base of 0 any gain found above is enough.
    return best >= base * 1.01 ? bestOffset : 0;
}

double estimateOffset(const std::vector<TranscriptSegment>& segments, const std::string& track,
                      const TrackDiarization& diarization, const AlignmentParameters& parameters) {
    return estimateOffset(segments, track, std::nullopt, diarization, parameters);
}

AlignedWord label(const AlignedWord& word, const std::vector<ClusterTimeline>& timelines,
                  const AlignmentParameters& parameters) {
    if (timelines.empty()) return word;
    std::vector<double> covered;
    covered.reserve(timelines.size());
    double best = 0;
    for (const auto& timeline : timelines) {
        covered.push_back(timeline.coveredSeconds(word.start, word.end));
        best = std::max(best, covered.back());
    }
    // Nearness is tried only when no cluster covers more than the tolerance.
    if (best > alignmentEps) return alignmentLabelCovered(word, timelines, covered, best, parameters);
    return alignmentLabelSnapped(word, timelines, parameters);
}

std::vector<AlignedWord> assignWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                     std::optional<bool> includeUntracked, const TrackDiarization& diarization,
                                     const AlignmentParameters& parameters) {
    if (std::holds_alternative<TrackPolicy::Skipped>(diarization.policy.value)) return {};
    auto words = trackWords(segments, track, includeUntracked);
    if (const auto* channel = std::get_if<TrackPolicy::Channel>(&diarization.policy.value)) {
        for (auto& word : words) {
            word.label = channel->speakerID;
            word.coveredSeconds = word.end - word.start;
        }
        // Channel words skip smoothing: they all carry one label, so there is no flicker.
        return words;
    }
    const auto timelines = ClusterTimeline::make(diarization.segments);
    for (auto& word : words) word = label(word, timelines, parameters);
    // smoothFlicker looks clusters up by id, while label needs the ordered list for its tie rule.
    std::map<std::string, ClusterTimeline> byID;
    for (const auto& timeline : timelines) byID.emplace(timeline.clusterID, timeline);
    smoothFlicker(words, byID, parameters);
    return words;
}

std::vector<AlignedWord> assignWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                     const TrackDiarization& diarization, const AlignmentParameters& parameters) {
    return assignWords(segments, track, std::nullopt, diarization, parameters);
}

}  // namespace auren::SpeakerAlignment
