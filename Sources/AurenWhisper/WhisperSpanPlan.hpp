#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace auren {

// A stretch of samples [start, end).
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SampleRange&) const = default;
};

// Which stretches of a track are decoded: the voice activity chunks whole,
// short silences absorbed into their neighbours, and longer stretches the
// detector dropped only where the recorded transcript heard words. Pure.
namespace WhisperSpanPlan {

inline constexpr std::int64_t sampleRate = 16000;
// The longest piece of a stretch the detector dropped: 20 s.
inline constexpr std::int64_t maxSamples = 320000;
// The audio of one encoder window of the model: 30 s.
inline constexpr std::int64_t windowSamples = 480000;
// The longest span the speech chunks are packed into: 29 s, one window
// less a second for what the engine decodes after a window's last
// timestamp. Every span costs one window's encoder run however short it
// is, and a span's words hear the context of the others in it: packed to
// 20 s, the tiny model's word error rate on a 2.5-minute meeting was 5.3 %
// against 3.9 % at 29 s (3.4 % for whisper_full).
inline constexpr std::int64_t packedSamples = 464000;

// The sample index of each recorded word time (floor(t × 16000)), in order;
// times that are not finite are left out.
std::vector<std::int64_t> recordedPositions(std::span<const double> recordedWords);

// The spans to decode, in order and without overlap, from the chunker's
// ranges over `total` samples and the recorded word times.
std::vector<SampleRange> plan(std::vector<SampleRange> chunks, std::int64_t total,
                              std::span<const double> recordedWords, std::int64_t longest = maxSamples);

// The first spans of the plan that later chunks cannot change, from the
// first chunks of a track (in order, without overlap; later ones start
// after them): those before the last chunk's span, whose stretch may still
// take the gap after it; the whole plan when `complete` (all the chunks).
std::vector<SampleRange> settled(const std::vector<SampleRange>& chunks, std::int64_t total,
                                 std::span<const double> recordedWords, std::int64_t longest, bool complete);

// Whether a track of `total` samples fits one encoder window: it is then
// decoded whole, one encoder run, where spans of its speech would cost one
// each.
bool fitsOneWindow(std::int64_t total);

}  // namespace WhisperSpanPlan
}  // namespace auren
