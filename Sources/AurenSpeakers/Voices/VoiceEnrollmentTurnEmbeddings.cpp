// VoiceEnrollment::turnEmbeddings: one embedding per turn from a diarizer's
// segments and windows on the turn's track.
#include <algorithm>
#include <cmath>
#include <map>

#include "AurenSpeakers/Voices/TurnEmbeddings.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren::VoiceEnrollment {

namespace {

// Slack in seconds for rounding. It eases both share tests in the turn's favour and is also the
// length and overlap a turn or window must exceed.
constexpr double enrollmentTolerance = 1e-9;

bool enrollmentValidSpan(double start, double end) {
    return std::isfinite(start) && std::isfinite(end) && start < end;
}

// Spans that lie apart give a negative difference, which is raised to 0: 0 to 2 against 3 to 5 is
// 2 - 3 = -1.
double enrollmentOverlap(double start, double end, double otherStart, double otherEnd) {
    return std::max(0.0, std::min(end, otherEnd) - std::max(start, otherStart));
}

}  // namespace

// Sorting by start means an interval can only join the last merged one. The larger end is kept
// because an interval may lie inside its predecessor: (0, 5), (1, 2), (5, 6) becomes (0, 6).
// Bounds must not be NaN, which would break the ordering std::sort relies on.
std::vector<std::pair<double, double>> mergeIntervals(std::vector<std::pair<double, double>> intervals) {
    std::sort(intervals.begin(), intervals.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& interval : intervals) {
        if (!merged.empty() && interval.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, interval.second);
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

std::vector<TurnEmbedding> turnEmbeddings(const std::vector<TurnRef>& turns,
                                          const std::vector<RawDiarizationSegment>& segments,
                                          const std::vector<EmbeddingWindow>& windows) {
    // Ordered by label, so that among equal coverages the label sorting first wins.
    std::map<std::string, std::vector<std::pair<double, double>>> speech;
    for (const auto& segment : segments) {
        if (enrollmentValidSpan(segment.start, segment.end)) speech[segment.speaker].emplace_back(segment.start, segment.end);
    }
    // Joined first, so that a stretch covered by two segments of one speaker counts once in the
    // coverage.
    for (auto& [speaker, intervals] : speech) intervals = mergeIntervals(std::move(intervals));
    std::map<std::string, std::vector<const EmbeddingWindow*>> windowsBySpeaker;
    for (const auto& window : windows) {
        if (enrollmentValidSpan(window.start, window.end)) windowsBySpeaker[window.speaker].push_back(&window);
    }

    std::vector<TurnEmbedding> result;
    // Past this point coverage has at least one entry for each turn, which the reads of
    // coverage[dominant] need.
    if (speech.empty()) return result;
    for (const auto& turn : turns) {
        const double length = turn.end - turn.start;
        if (!std::isfinite(turn.start) || !std::isfinite(turn.end) || !(length > enrollmentTolerance)) continue;
        std::vector<std::pair<const std::string*, double>> coverage;
        for (const auto& [speaker, intervals] : speech) {
            double covered = 0;
            for (const auto& [start, end] : intervals) covered += enrollmentOverlap(turn.start, turn.end, start, end);
            coverage.emplace_back(&speaker, covered);
        }
        std::size_t dominant = 0;
        for (std::size_t i = 1; i < coverage.size(); ++i) {
            if (coverage[i].second > coverage[dominant].second) dominant = i;
        }
        // For a turn of 10 s the leading speaker needs 6 s and no other may exceed 2.5 s. Coverage
        // of 7 s and 3 s passes here but is rejected as contested below.
        if (!(coverage[dominant].second >= dominantShare * length - enrollmentTolerance)) continue;
        bool contested = false;
        for (std::size_t i = 0; i < coverage.size(); ++i) {
            if (i != dominant && coverage[i].second > otherShare * length + enrollmentTolerance) contested = true;
        }
        if (contested) continue;
        // A speaker can have segments without any valid window, and then the turn gets no
        // embedding.
        const auto found = windowsBySpeaker.find(*coverage[dominant].first);
        if (found == windowsBySpeaker.end()) continue;
        std::vector<std::pair<std::vector<float>, double>> contributions;
        for (const EmbeddingWindow* window : found->second) {
            // Only the part of a window inside the turn counts: a window from 8 to 12 weighs 2 on
            // a turn from 10 to 20.
            const double overlap = enrollmentOverlap(turn.start, turn.end, window->start, window->end);
            if (overlap > enrollmentTolerance) contributions.emplace_back(window->vector.values, overlap);
        }
        // With no contributions there is no mean, and the turn is left out.
        auto mean = TurnEmbeddings::unitMean(contributions);
        if (!mean) continue;
        result.push_back(TurnEmbedding{turn.id, length, FloatVector{std::move(*mean)}});
    }
    return result;
}

}  // namespace auren::VoiceEnrollment
