/*
 * Plans how speech is cut into chunks and how decodes share threads and decoder states. Speech
 * ranges become chunks first, then a split fixes the workers and the threads of each, and workers
 * pick spans either by length or in track order within a run. Each function works from its
 * arguments alone, so the caller keeps the record of taken spans and asks again as the batch
 * grows. The variants for a growing batch answer only with what later speech cannot change.
 */
#include "AurenWhisper/WhisperSpanSchedule.hpp"

#include <algorithm>

#include "AurenCore/Samples/SampleLevels.hpp"

namespace auren {
namespace WhisperSpanSchedule {

std::vector<SampleRange> packed(const std::vector<SampleRange>& speech, std::int64_t total,
                                std::int64_t padding, std::int64_t maxSamples,
                                std::span<const float> samples) {
    std::vector<SampleRange> merged;
    for (const SampleRange& range : speech) {
        const SampleRange padded{std::clamp<std::int64_t>(range.start - padding, 0, total),
                                 std::clamp<std::int64_t>(range.end + padding, 0, total)};
        if (padded.end <= padded.start) continue;
        // Compares with the last merged range only, so the speech must come in order of start.
        // Ranges that merely touch are merged too.
        if (!merged.empty() && padded.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, padded.end);
        else
            merged.push_back(padded);
    }
    std::vector<SampleRange> chunks;
    for (SampleRange range : merged) {
        // The length runs from the chunk's start to the new range's end, so the silence between
        // them counts towards the limit. The rest of a cut range can be joined in the same way.
        if (!chunks.empty() && range.end - chunks.back().start <= maxSamples) {
            chunks.back().end = range.end;
            continue;
        }
        while (range.end - range.start > maxSamples) {
            // A cut between words rather than inside one.
            std::int64_t cut = range.start + maxSamples;
            // Starting at least one sample after the range's start keeps each cut beyond it, so
            // the loop moves on. maxSamples must be positive for the same reason.
            const std::int64_t from = std::max(range.start + 1, cut - cutSearch);
            if (static_cast<std::int64_t>(samples.size()) >= cut && from < cut)
                if (const auto quiet = SampleLevels::quietestWindow(samples, static_cast<std::size_t>(from),
                                                                    static_cast<std::size_t>(cut),
                                                                    static_cast<std::size_t>(cutWindow)))
                    cut = static_cast<std::int64_t>(*quiet) + cutWindow / 2;
            chunks.push_back({range.start, cut});
            range.start = cut;
        }
        chunks.push_back(range);
    }
    return chunks;
}

DecodeSplit decodeSplit(int threads, std::size_t states, std::size_t spans) {
    const auto usable = static_cast<std::size_t>(std::max(1, threads));
    const std::size_t atOnce = std::min(std::max<std::size_t>(states, 1), usable);
    std::size_t workers = std::min(spans, atOnce);
    // Happens only for an empty batch, and keeps the divisions below from dividing by zero. With 8
    // threads and 3 states, 3 spans run as 3 decodes of 2 threads, while 10 spans run as 2 decodes
    // of 4.
    if (workers == 0) return {0, static_cast<int>(usable)};
    // Spans that take more than one round: fewer workers rather than as many
    // threads left over as a decode has.
    if (spans > atOnce)
        while (workers > 1 && usable % workers >= usable / workers) --workers;
    return {workers, static_cast<int>(usable / workers)};
}

std::vector<std::size_t> decodeOrder(const std::vector<std::span<const float>>& spans) {
    std::vector<std::size_t> order(spans.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    // The stable sort keeps equal lengths in batch order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return spans[a].size() > spans[b].size(); });
    return order;
}

std::optional<DecodeSplit> settledSplit(int threads, std::size_t states,
                                        std::size_t spans, bool complete) {
    const DecodeSplit split = decodeSplit(threads, states, spans);
    if (complete) return split;
    // Once the spans outnumber the threads (and so the decodes that can run
    // at once), more spans no longer change the split.
    const std::size_t constantFrom = static_cast<std::size_t>(std::max(1, threads)) + 1;
    // Tries every larger span count up to the point where the split stays constant. With 8 threads
    // and 3 states, 3 known spans give no answer, since a fourth would change 3 decodes of 2
    // threads into 2 of 4; from 4 spans on the split is settled.
    for (std::size_t more = spans + 1; more <= std::max(spans + 1, constantFrom); ++more)
        if (decodeSplit(threads, states, more) != split) return std::nullopt;
    return split;
}

std::size_t workersBesideDetector(const DecodeSplit& split, int threads) {
    const int others = std::max(1, threads) - 1;
    // Rounds down: with 8 threads and 2 workers of 4 threads, 7 are left beside the detector and
    // one worker fits. The result is 0 when there is only one thread.
    return std::min(split.workers, static_cast<std::size_t>(others / std::max(1, split.threadsEach)));
}

std::optional<std::size_t> nextSpan(const std::vector<SampleRange>& spans, const std::vector<bool>& taken,
                                    bool complete) {
    std::optional<std::size_t> next;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        // The taken list may be shorter than the spans, which grow; an index past its end counts
        // as not taken.
        if (index < taken.size() && taken[index]) continue;
        if (!complete) return index;
        // The strict comparison keeps the first of equally long spans.
        if (!next || spans[index].end - spans[index].start > spans[*next].end - spans[*next].start) next = index;
    }
    return next;
}

std::vector<SampleRange> settledChunks(const std::vector<SampleRange>& speech, std::size_t settled,
                                       std::int64_t total, std::int64_t padding,
                                       std::int64_t maxSamples, bool complete,
                                       std::span<const float> samples) {
    const auto known = static_cast<std::ptrdiff_t>(std::min(settled, speech.size()));
    const std::vector<SampleRange> first(speech.begin(), speech.begin() + known);
    std::vector<SampleRange> chunks = packed(first, total, padding, maxSamples, samples);
    // Only the last chunk can still grow or be joined. A later range that overlaps the last speech
    // range changes that chunk alone, as the cuts before it depend on the range's start and the
    // samples, not on its end.
    if (!complete && !chunks.empty()) chunks.pop_back();
    return chunks;
}

int statesWithin(int wanted, int threads, std::size_t stateBytes, std::size_t budget) {
    int states = std::clamp(wanted, 1, std::max(1, threads));
    // A state larger than the whole budget still gives one. With 8 threads, 4 wanted states of 300
    // MB in a budget of 1000 MB become 3.
    if (stateBytes > 0) states = std::min<std::size_t>(states, std::max<std::size_t>(1, budget / stateBytes));
    return states;
}

DecodeSplit orderedSplit(int threads, std::size_t states, std::int64_t totalSamples, std::int64_t runSamples) {
    const auto usable = static_cast<std::size_t>(std::max(1, threads));
    const std::size_t atOnce = std::min(std::max<std::size_t>(states, 1), usable);
    // Whole stretches only: a track of 45 minutes with runs of 10 gives 4, and one shorter than a
    // stretch gives 0, which the clamp below raises to 1.
    const std::int64_t byLength = runSamples > 0 ? std::max<std::int64_t>(totalSamples, 0) / runSamples : 1;
    std::size_t runs = std::clamp<std::size_t>(static_cast<std::size_t>(byLength), 1, atOnce);
    // Fewer runs rather than as many threads left over as a run has.
    while (runs > 1 && usable % runs >= usable / runs) --runs;
    return {runs, static_cast<int>(usable / runs)};
}

std::size_t runOf(std::int64_t start, std::int64_t totalSamples, std::size_t runs) {
    if (runs <= 1 || totalSamples <= 0) return 0;
    // A start at or past the end counts as the last sample, so it falls in the last run. For 100
    // samples in 4 runs, a start of 50 gives run 2 and 99 gives run 3.
    const std::int64_t at = std::clamp<std::int64_t>(start, 0, totalSamples - 1);
    // A day of samples times a thousand runs stays far inside 64 bits.
    const auto run = static_cast<std::size_t>(at * static_cast<std::int64_t>(runs) / totalSamples);
    return std::min(run, runs - 1);
}

std::optional<std::size_t> nextInRun(const std::vector<SampleRange>& spans, const std::vector<bool>& taken,
                                     std::size_t run, std::int64_t totalSamples, std::size_t runs) {
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const std::size_t of = runOf(spans[index].start, totalSamples, runs);
        // Spans are in order of start, so their runs never go down and no later span can belong to
        // this run.
        if (of > run) break;
        if (of == run && !(index < taken.size() && taken[index])) return index;
    }
    return std::nullopt;
}

}  // namespace WhisperSpanSchedule
}  // namespace auren
