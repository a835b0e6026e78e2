/*
 * Lays one track's chunks out on a shortened render timeline. Chunks are sorted by start and cut
 * where earlier audio already covers them; each remaining piece then extends the current run or
 * starts a new one. Long gaps shrink to the kept silence and open a new span, which records how
 * render time maps back to session time. Runs hold pieces of one sample rate that follow on from
 * each other.
 */
#include "AurenAudio/Rendering/RenderPlan.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// The negated comparisons also catch NaN, which ends up as the largest count. Both limits are
// tested before the cast, which would be undefined outside the 64-bit range.
std::int64_t roundedFrames(double value) {
    const double rounded = std::round(value);
    if (!(rounded < 0x1p63)) return std::numeric_limits<std::int64_t>::max();
    if (!(rounded > -0x1p63)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

bool validSetting(double value) { return std::isfinite(value) && value >= 0; }

}  // namespace

std::int64_t RenderPlan::frames(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return roundedFrames(seconds * TrackRenderer::sampleRate);
}

RenderPlan::RenderPlan(const SessionManifest& manifest, const std::string& track, double threshold,
                       double keptSilence) {
    if (!validSetting(threshold) || !validSetting(keptSilence)) {
        throw AurenError::invalidInput("Render gap settings must be finite and not negative.");
    }
    std::vector<const AudioChunkRecord*> chunks;
    for (const AudioChunkRecord& chunk : manifest.chunks) {
        if (chunk.track == track) chunks.push_back(&chunk);
    }
    if (chunks.empty()) throw AurenError::invalidInput("The " + track + " track has no saved audio to label.");
    // `strong_order` ranks every double, NaN included, so the sort always has a consistent order;
    // chunks with equal starts go by path.
    std::stable_sort(chunks.begin(), chunks.end(), [](const AudioChunkRecord* a, const AudioChunkRecord* b) {
        const std::strong_ordering order = std::strong_order(a->start, b->start);
        if (order != 0) return order < 0;
        return a->relativePath < b->relativePath;
    });

    // `covered` and `spanSessionStart` are session times, `renderedEnd` and `spanRenderStart`
    // render times; a span's two starts are the only link between the clocks.
    double covered = 0;
    double spanRenderStart = 0;
    double spanSessionStart = 0;
    bool spanOpen = false;
    double renderedEnd = 0;
    std::size_t next = 1;
    std::optional<Piece> piece = Piece{*chunks.front(), 0, chunks.front()->frameCount};

    while (piece) {
        const double rate = piece->chunk.sampleRate;
        const bool first = runs.empty();
        const double pieceStart = piece->chunk.start + static_cast<double>(piece->skipFrames) / rate;
        // For the first piece the gap is the silence since session time 0.
        const double gap = first ? pieceStart : pieceStart - covered;
        bool startsRun = false;
        // With threshold 2 and kept silence 0.5, audio rendered up to 10 and covered up to 10, a
        // piece at 15 leaves a gap of 5: the new span starts at 10.5 in the render and 15 in the
        // session. A long silence before the first piece is shortened the same way, with no
        // earlier span to close.
        if (gap > threshold) {
            if (spanOpen) spans.push_back({spanRenderStart, spanSessionStart, renderedEnd - spanRenderStart});
            spanOpen = true;
            spanSessionStart = pieceStart;
            spanRenderStart = renderedEnd + keptSilence;
            startsRun = true;
        } else {
            // A short leading silence is kept whole: a first piece at 1.5 also renders at 1.5.
            if (first) {
                spanOpen = true;
                spanRenderStart = 0;
                spanSessionStart = 0;
            }
            // Up to one and a half frames of gap counts as rounding in the stamps and does not
            // split a run.
            startsRun = first || gap > 1.5 / rate;
        }
        if (!first && runs.back().sampleRate != rate) startsRun = true;

        const double pieceEnd = pieceStart + static_cast<double>(piece->frames) / rate;
        // Moves a session time into the render: in a span starting at 15 and rendered from 10.5,
        // an end at 17 becomes 12.5.
        const double pieceRenderEnd = pieceEnd - spanSessionStart + spanRenderStart;
        inputFrames += piece->frames;
        if (startsRun) {
            runs.push_back(Run{rate, {*piece}, pieceStart - spanSessionStart + spanRenderStart, pieceRenderEnd});
        } else {
            runs.back().pieces.push_back(*piece);
            runs.back().renderEnd = pieceRenderEnd;
        }
        renderedEnd = std::max(renderedEnd, pieceRenderEnd);
        covered = std::max(covered, pieceEnd);
        chunkCount += 1;

        // The next chunk that still adds audio, without what is already covered.
        piece.reset();
        // Chunks wholly inside the covered stretch are passed over and do not count in
        // `chunkCount`.
        while (next < chunks.size() && !piece) {
            const AudioChunkRecord& chunk = *chunks[next++];
            if (!(chunk.start < covered)) {
                piece = Piece{chunk, 0, chunk.frameCount};
                break;
            }
            // With audio covered up to 10, a chunk of 48000 frames at 48 kHz starting at 9.5 skips
            // 24000 and keeps 24000.
            const std::int64_t skip = roundedFrames(chunk.sampleRate * (covered - chunk.start));
            if (skip < chunk.frameCount) piece = Piece{chunk, skip, chunk.frameCount - skip};
        }
    }
    // The loop closes a span only when the next one opens, so the last is added here; one is
    // always open, as there is at least one piece.
    spans.push_back({spanRenderStart, spanSessionStart, renderedEnd - spanRenderStart});
    duration = renderedEnd;
}

}  // namespace auren
