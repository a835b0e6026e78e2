/*
 * Turns the detector's chunks into the spans to decode. Chunks are clamped to the track, emptied
 * ones dropped and the rest sorted, then a cursor walks them: the gap before each chunk and the
 * one after the last go through one helper, which widens a neighbour, drops the gap or cuts it
 * into pieces. The settled variant runs the same plan on the chunks known so far and keeps the
 * spans that can no longer change.
 */
#include "AurenWhisper/WhisperSpanPlan.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "AurenCore/TextRepair/DeepTranscriptionRequest.hpp"

namespace auren::WhisperSpanPlan {

namespace {

std::int64_t planPositionsIn(const std::vector<std::int64_t>& positions, std::int64_t from, std::int64_t to) {
    return std::count_if(positions.begin(), positions.end(), [&](std::int64_t p) { return from <= p && p < to; });
}

std::int64_t planCeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The stretch [a, b) that no chunk covers, before `next` (a range not yet
// appended) when there is one.
void planUncovered(std::int64_t a, std::int64_t b, SampleRange* next, std::vector<SampleRange>& out,
                   const std::vector<std::int64_t>& positions, std::int64_t longest) {
    // A gap under one second goes to the span that ends at its start, or, with no such span, to
    // the chunk that follows. Other gaps are kept only when at least recordedSpeechWords recorded
    // words fall in them.
    if (a >= b) return;
    if (b - a < sampleRate) {
        if (!out.empty() && out.back().end == a) {
            out.back().end = b;
            return;
        }
        if (next != nullptr && next->start == b) {
            next->start = a;
            return;
        }
    }
    if (planPositionsIn(positions, a, b) < DeepTranscriptionRequest::recordedSpeechWords) return;
    // Equal pieces rather than full ones and a short rest: 50 s (800000 samples) with a limit of
    // 320000 gives 3 pieces of at most 266667.
    const std::int64_t pieces = planCeilDiv(b - a, longest);
    const std::int64_t length = planCeilDiv(b - a, pieces);
    for (std::int64_t from = a; from < b; from += length) {
        const std::int64_t to = std::min(b, from + length);
        if (planPositionsIn(positions, from, to) > 0) out.push_back({from, to});
    }
}

}  // namespace

std::vector<std::int64_t> recordedPositions(std::span<const double> recordedWords) {
    std::vector<std::int64_t> positions;
    for (const double t : recordedWords)
        if (std::isfinite(t)) positions.push_back(static_cast<std::int64_t>(std::floor(t * sampleRate)));
    return positions;
}

std::vector<SampleRange> plan(std::vector<SampleRange> chunks, std::int64_t total, std::span<const double> recordedWords,
                              std::int64_t longest) {
    // Clamping comes before the erase, so a chunk wholly outside the track becomes empty and is
    // dropped with the rest.
    for (SampleRange& range : chunks) {
        range.start = std::clamp<std::int64_t>(range.start, 0, std::max<std::int64_t>(total, 0));
        range.end = std::clamp<std::int64_t>(range.end, 0, std::max<std::int64_t>(total, 0));
    }
    std::erase_if(chunks, [](const SampleRange& range) { return range.end <= range.start; });
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const SampleRange& a, const SampleRange& b) { return a.start < b.start; });
    if (total <= 0) return {};
    const std::vector<std::int64_t> positions = recordedPositions(recordedWords);
    std::vector<SampleRange> out;
    std::int64_t cursor = 0;
    for (SampleRange range : chunks) {
        if (range.end <= cursor) continue;
        range.start = std::max(range.start, cursor);
        // Passes the loop's own copy, so a short gap at the start of the track can move its start
        // back before it is appended.
        if (range.start > cursor) planUncovered(cursor, range.start, &range, out, positions, longest);
        out.push_back(range);
        cursor = range.end;
    }
    planUncovered(cursor, total, nullptr, out, positions, longest);
    return out;
}

std::vector<SampleRange> settled(const std::vector<SampleRange>& chunks, std::int64_t total,
                                 std::span<const double> recordedWords, std::int64_t longest, bool complete) {
    if (complete) return plan(chunks, total, recordedWords, longest);
    if (chunks.empty()) return {};
    std::vector<SampleRange> spans = plan(chunks, total, recordedWords, longest);
    const std::int64_t last = chunks.back().start;
    // A span ending exactly at the last chunk's start stays: the gap before that chunk is already
    // decided, whatever comes later.
    std::erase_if(spans, [&](const SampleRange& span) { return span.end > last; });
    return spans;
}

bool fitsOneWindow(std::int64_t total) { return total <= windowSamples; }

}  // namespace auren::WhisperSpanPlan
