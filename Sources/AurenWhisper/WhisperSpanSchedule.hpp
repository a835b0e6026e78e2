#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperSpanPlan.hpp"

namespace auren {

// How the whisper.cpp engine cuts a track's speech into chunks and shares
// its threads and decoder states among a batch's spans. Pure: the engine
// calls these with what it has found and made.
namespace WhisperSpanSchedule {

// How far before the limit a long range may be cut: 5 s.
inline constexpr std::int64_t cutSearch = 5 * 16000;
// The quiet stretch a long range is cut in the middle of: 50 ms.
inline constexpr std::int64_t cutWindow = 800;

// Speech ranges padded by `padding` on each side within [0, total),
// overlaps merged, then packed: a range joins the chunk before it while
// the chunk stays within `maxSamples`; a longer range is cut, at the
// middle of the quietest 50 ms of `samples` (the track's) in the last
// `cutSearch` samples before the limit, or at the limit without samples.
std::vector<SampleRange> packed(const std::vector<SampleRange>& speech, std::int64_t total, std::int64_t padding,
                                std::int64_t maxSamples, std::span<const float> samples = {});

// The chunks that later speech cannot change, from the first `settled`
// of the speech ranges found so far (all of them once the track is
// `complete`): `packed` without its last chunk, which a later range may
// join; all of them when `complete`.
std::vector<SampleRange> settledChunks(const std::vector<SampleRange>& speech, std::size_t settled, std::int64_t total,
                                       std::int64_t padding, std::int64_t maxSamples, bool complete,
                                       std::span<const float> samples = {});

// How many decoder states to make: as many as asked, at least one, no
// more than the threads, and no more than fit in `budget` when one takes
// `stateBytes` (0: not known, no limit from memory).
int statesWithin(int wanted, int threads, std::size_t stateBytes, std::size_t budget);

// How a batch of `spans` shares `threads` on a pool of `states` decoder
// states: `workers` decodes at the same time, each on `threadsEach`
// threads, the threads shared evenly (left-over threads unused). The
// workers are as many as there are spans, states and threads; when the
// spans take more than one round, fewer, until fewer threads are left
// over than a decode has (13 threads and 5 states: 4 decodes of 3
// threads, not 5 of 2; 8 and 5: 4 of 2, not 5 of 1). A batch of a span
// a thread decodes on one thread each: ggml's threads of one decode wait
// for each other at every step, spinning, and on a busy machine most of
// their time.
// On threads set by hand every span of a batch runs on `threadsEach`,
// whichever worker takes it (whisper.cpp's results depend on a decode's
// threads); on a thread budget each span leases its own as it starts, an
// even part of the cores free then for each worker.
struct DecodeSplit {
    std::size_t workers = 0;
    int threadsEach = 1;
    bool operator==(const DecodeSplit&) const = default;
};
DecodeSplit decodeSplit(int threads, std::size_t states, std::size_t spans);

// The order the workers take a batch's spans in: longest first, equal
// lengths in batch order, so that the decodes still running when the
// others have finished are short ones.
std::vector<std::size_t> decodeOrder(const std::vector<std::span<const float>>& spans);

// The split of a batch of which `spans` spans are known so far (all of
// them when `complete`), once more spans would not change it: none
// while they could.
std::optional<DecodeSplit> settledSplit(int threads, std::size_t states, std::size_t spans, bool complete);

// How many of the split's workers decode while the detector still runs
// on a thread of its own: as many as fit in the other threads.
std::size_t workersBesideDetector(const DecodeSplit& split, int threads);

// The span a worker takes next of a batch that grows: the first not
// taken while more may come, then the longest not taken (the first of
// equal lengths) as `decodeOrder` takes them; none when all are taken.
std::optional<std::size_t> nextSpan(const std::vector<SampleRange>& spans, const std::vector<bool>& taken,
                                    bool complete);

// The shortest stretch of a track a run of spans decoded in order takes
// when the track is cut into several: 10 minutes, so a track of up to 20
// minutes (and every piece the final transcript hands over) is one run.
// The first span of each run is decoded without the text before it, and
// what it spells wrong the run then keeps: on whisper-base over a 10-minute
// meeting in two runs of 5 minutes, the second run spelled "Sarah" as
// "Saru" in every span (1.87 % against 1.03 % in one run).
inline constexpr std::int64_t orderedRunSamples = 600 * 16000;

// How a batch of spans decoded in order (each after the one before it in
// its run) over `totalSamples` samples shares `threads` on `states` decoder
// states: one worker a run, the runs as many as there are states and
// threads, but no more than one for each `runSamples` of the track (at
// least one), and fewer where that leaves fewer threads unused than a run
// has (as `decodeSplit` does), the threads shared evenly.
DecodeSplit orderedSplit(int threads, std::size_t states, std::int64_t totalSamples,
                         std::int64_t runSamples = orderedRunSamples);

// The run of the span that starts at `start` of `totalSamples` samples cut
// into `runs` runs of equal length.
std::size_t runOf(std::int64_t start, std::int64_t totalSamples, std::size_t runs);

// The span a worker of run `run` takes next: the first span not taken of
// that run (spans in order, each of the run its start falls in); none when
// all of it that is known is taken.
std::optional<std::size_t> nextInRun(const std::vector<SampleRange>& spans, const std::vector<bool>& taken,
                                     std::size_t run, std::int64_t totalSamples, std::size_t runs);

}  // namespace WhisperSpanSchedule
}  // namespace auren
