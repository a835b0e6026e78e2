/*
 * Shifts times by the difference between a span's session start and its render start, walking the
 * spans in the order given. sessionTime moves a single point and falls back to a boundary when no
 * span holds it, while pieces moves a stretch and drops whatever no span covers. map applies
 * pieces to each segment and window of a diarizer result.
 */
#include "AurenAudio/Rendering/RenderTimeMap.hpp"

#include <algorithm>
#include <cmath>

namespace auren::RenderTimeMap {

double sessionTime(double t, const std::vector<RenderSpan>& map) {
    if (!std::isfinite(t) || map.empty()) return t;
    for (const RenderSpan& span : map) {
        // Both ends count as inside, so where two spans touch in rendered time the one listed
        // first decides.
        if (span.renderStart <= t && t <= span.renderStart + span.duration) {
            return t - span.renderStart + span.sessionStart;
        }
    }
    // With spans {0, 0, 10} and {12, 60, 5}, t = 11.5 is nearest to 12 and gives 60; t = 11 is 1
    // from both and gives 10.
    double best = 0;
    double bestDistance = INFINITY;
    auto consider = [&](double rendered, double session) {
        const double distance = std::abs(t - rendered);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = session;
        }
    };
    for (const RenderSpan& span : map) {
        consider(span.renderStart, span.sessionStart);
        consider(span.renderStart + span.duration, span.sessionStart + span.duration);
    }
    return best;
}

std::vector<std::pair<double, double>> pieces(double start, double end, const std::vector<RenderSpan>& map) {
    std::vector<std::pair<double, double>> result;
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return result;
    for (const RenderSpan& span : map) {
        const double lo = std::max(start, span.renderStart);
        const double hi = std::min(span.renderStart + span.duration, end);
        // With those two spans, 8...14 gives (8, 10) and (60, 62).
        if (hi - lo > 1e-9) result.emplace_back(span.sessionStart + lo - span.renderStart,
                                                span.sessionStart + hi - span.renderStart);
    }
    return result;
}

DiarizerOutput map(const DiarizerOutput& output, const std::vector<RenderSpan>& spans) {
    if (spans.empty()) return output;
    DiarizerOutput mapped;
    mapped.centroids = output.centroids;
    mapped.processingSeconds = output.processingSeconds;
    for (const RawDiarizationSegment& segment : output.segments) {
        for (const auto& [start, end] : pieces(segment.start, segment.end, spans)) {
            mapped.segments.push_back({segment.speaker, start, end, segment.quality});
        }
    }
    for (const EmbeddingWindow& window : output.windows) {
        for (const auto& [start, end] : pieces(window.start, window.end, spans)) {
            mapped.windows.push_back({window.speaker, start, end, window.vector});
        }
    }
    return mapped;
}

}  // namespace auren::RenderTimeMap
