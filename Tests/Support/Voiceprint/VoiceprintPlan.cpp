/*
 * Does the interval arithmetic around the clustering: detected speech is joined into stretches,
 * the stretches are cut into pieces, and once the pieces have clusters they are merged into named
 * segments. Spans are counted in samples with the end excluded, and become seconds only in
 * `segments`.
 */
#include "Support/Voiceprint/VoiceprintPlan.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

std::vector<SpeechSpan> VoiceprintPlan::joined(std::vector<SpeechSpan> spans, std::int64_t gap) {
    std::sort(spans.begin(), spans.end(),
              [](const SpeechSpan& a, const SpeechSpan& b) { return a.start < b.start; });
    std::vector<SpeechSpan> result;
    for (const SpeechSpan& span : spans) {
        if (span.end <= span.start) continue;
        // Overlapping spans give a negative distance and join too; the maximum keeps the longer
        // end when one span lies inside another. With a gap of 50, 0 ... 100 and 150 ... 200
        // become 0 ... 200.
        if (!result.empty() && span.start - result.back().end <= gap)
            result.back().end = std::max(result.back().end, span.end);
        else
            result.push_back(span);
    }
    return result;
}

std::vector<SpeechSpan> VoiceprintPlan::pieces(const std::vector<SpeechSpan>& spans, std::int64_t pieceSamples) {
    std::vector<SpeechSpan> result;
    const std::int64_t length = std::max<std::int64_t>(pieceSamples, 1);
    for (const SpeechSpan& span : spans) {
        const std::int64_t total = span.end - span.start;
        if (total <= 0) continue;
        // The nearest whole number of pieces, at least one.
        const std::int64_t count = std::max<std::int64_t>(1, (2 * total + length) / (2 * length));
        // 60,000 samples at a length of 24,000 make three pieces of 20,000. Each end uses the same
        // formula as the next start, so pieces touch exactly, which `VoiceprintDiarizer::label`
        // relies on to find neighbours.
        for (std::int64_t i = 0; i < count; ++i)
            result.push_back({span.start + total * i / count, span.start + total * (i + 1) / count});
    }
    return result;
}

std::vector<RawDiarizationSegment> VoiceprintPlan::segments(const std::vector<VoiceprintPiece>& pieces,
                                                            double gapSeconds, std::vector<std::string>& names) {
    constexpr double rate = 16000.0;
    names.clear();
    std::vector<RawDiarizationSegment> result;
    std::size_t piecesInLast = 0;
    double qualityInLast = 0;
    // A segment's quality is the mean over its pieces, known only once the next segment starts or
    // the pieces run out.
    const auto closeLast = [&] {
        if (!result.empty() && piecesInLast > 0) result.back().quality = qualityInLast / static_cast<double>(piecesInLast);
    };
    std::size_t named = 0;
    for (const VoiceprintPiece& piece : pieces) {
        if (!piece.cluster) continue;
        const std::size_t cluster = *piece.cluster;
        if (names.size() <= cluster) names.resize(cluster + 1);
        // Numbered by first appearance, so the cluster heard first is S1 whatever its number.
        if (names[cluster].empty()) names[cluster] = "S" + std::to_string(++named);
        const double start = static_cast<double>(piece.span.start) / rate;
        const double end = static_cast<double>(piece.span.end) / rate;
        // Compares with the last segment alone, so another speaker in between starts a new one.
        if (!result.empty() && result.back().speaker == names[cluster] && start - result.back().end <= gapSeconds) {
            result.back().end = std::max(result.back().end, end);
        } else {
            closeLast();
            result.push_back(RawDiarizationSegment{names[cluster], start, end, std::nullopt});
            piecesInLast = 0;
            qualityInLast = 0;
        }
        ++piecesInLast;
        qualityInLast += std::clamp(piece.quality, 0.0, 1.0);
    }
    closeLast();
    return result;
}

}  // namespace auren
