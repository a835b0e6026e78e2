/*
 * Cuts a track into overlapping windows, keeps those that touch speech, and runs them through the
 * segmentation network in batches. plan works out the starts from the lengths alone; the shared
 * batch loop groups consecutive starts, asks a callback for the samples they span, and decodes the
 * outputs into windows in track order. The two segment overloads differ only in that callback: one
 * views samples already in memory, the other fills a reused buffer from a source.
 */
#include "AurenDiarization/Engine/TrackSegmentation.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

TrackSegmentation::Plan TrackSegmentation::plan(std::int64_t samples, double sampleRate, const Options& options,
                                                const std::vector<SpeechRange>& speech) {
    const double window = options.windowSeconds * sampleRate;
    // The comparisons are negated so that a NaN, which fails every comparison, is refused too.
    if (!(options.windowSeconds > 0) || !(options.windowSeconds < 3600) || !(sampleRate > 0) ||
        !(sampleRate <= 192000) || !(options.stepRatio > 0) || !(options.stepRatio <= 1)) {
        throw AurenError::invalidInput("The speaker segmentation's window settings are out of range.");
    }
    Plan plan;
    plan.windowSamples = std::max<std::int64_t>(1, std::llround(window));
    // At least one sample, because a step rounded to 0 would keep the loop over the starts from
    // ever advancing.
    plan.stepSamples = std::max<std::int64_t>(1, std::llround(window * options.stepRatio));
    if (samples <= 0) return plan;
    std::vector<std::int64_t> all;
    std::int64_t start = 0;
    for (; start + plan.windowSamples <= samples; start += plan.stepSamples) all.push_back(start);
    // With a window of 10 and a step of 2, 25 samples give whole windows at 0 to 14, the last
    // ending at 24, so a padded one is added at 16; 24 samples need none. The step is never longer
    // than the window, so the added start still lies inside the track.
    if (all.empty() || all.back() + plan.windowSamples < samples) all.push_back(all.empty() ? 0 : start);
    for (const auto first : all) {
        // Clipped to the track, so that speech is compared with real samples and not with the
        // padding.
        const auto last = std::min(first + plan.windowSamples, samples);
        const bool heard = std::any_of(speech.begin(), speech.end(), [&](const SpeechRange& range) {
            // Both ranges exclude their end: speech ending exactly where the window starts does
            // not count, nor does an empty or reversed range.
            return range.start < last && range.end > first && range.start < range.end;
        });
        if (heard) plan.starts.push_back(first);
    }
    return plan;
}

namespace {

// The planned windows of a track of `total` samples, batch after batch;
// `stretch(first, end)` gives the track's samples first ..< end, or fewer
// where the track ends before `end` (the network takes what follows as
// silence).
template <class Stretch>
std::vector<TrackSegmentation::Window> trackSegmentationBatches(
    const SegmentationNetwork& network, const PowersetDecoding& decoding, std::int64_t total,
    const std::vector<TrackSegmentation::SpeechRange>& speech, const TrackSegmentation::Options& options,
    std::stop_token stop, Stretch&& stretch) {
    const auto planned = TrackSegmentation::plan(total, network.frames().sampleRate(), options, speech);
    if (static_cast<std::int64_t>(decoding.classCount()) != network.classCount()) {
        throw AurenError::invalidInput("The speaker segmentation's classes do not match its network.");
    }
    if (planned.windowSamples < network.frames().receptiveField()) {
        throw AurenError::invalidInput("The speaker segmentation's windows are shorter than the network can see.");
    }
    // A setting of 0 windows per batch is taken as 1.
    const std::size_t batch = std::max<std::size_t>(1, options.batchWindows);
    std::vector<TrackSegmentation::Window> windows;
    windows.reserve(planned.starts.size());
    for (std::size_t first = 0; first < planned.starts.size();) {
        if (stop.stop_requested()) throw CancellationError();
        std::size_t end = first + 1;
        // Windows that overlap or just touch stay together. With a window of 10 and starts 0, 2
        // and 20, the batch ends after 2, since 20 - 2 is more than 10; the silent samples between
        // are then never fetched. The batch holds at least its first window, so the outer loop
        // always moves on.
        while (end < planned.starts.size() && end - first < batch &&
               planned.starts[end] - planned.starts[end - 1] <= planned.windowSamples) {
            ++end;
        }
        // The starts are in order: the batch covers its first window's start
        // to its last window's end.
        const auto from = planned.starts[first];
        std::vector<std::int64_t> starts;
        starts.reserve(end - first);
        // The network gets starts counted from the beginning of the stretch, not of the track.
        for (std::size_t index = first; index < end; ++index) starts.push_back(planned.starts[index] - from);
        // Only a window reaching past the track's end makes this stretch shorter than the starts
        // and window length call for.
        const auto samples = stretch(from, std::min(total, planned.starts[end - 1] + planned.windowSamples));
        auto outputs = network.run(samples, starts, planned.windowSamples, options.threads);
        for (std::size_t index = first; index < end; ++index) {
            // Output k belongs to start k of the batch, while the stored start is the one in the
            // track.
            windows.push_back({planned.starts[index], decoding.hard(outputs[index - first])});
        }
        first = end;
    }
    return windows;
}

}  // namespace

std::vector<TrackSegmentation::Window> TrackSegmentation::segment(const SegmentationNetwork& network,
                                                                  const PowersetDecoding& decoding,
                                                                  std::span<const float> samples,
                                                                  const std::vector<SpeechRange>& speech,
                                                                  const Options& options, std::stop_token stop) {
    return trackSegmentationBatches(network, decoding, static_cast<std::int64_t>(samples.size()), speech, options,
                                    stop, [&](std::int64_t first, std::int64_t end) {
                                        return samples.subspan(static_cast<std::size_t>(first),
                                                               static_cast<std::size_t>(end - first));
                                    });
}

std::vector<TrackSegmentation::Window> TrackSegmentation::segment(const SegmentationNetwork& network,
                                                                  const PowersetDecoding& decoding,
                                                                  const DiarizationSampleSource& source,
                                                                  const std::vector<SpeechRange>& speech,
                                                                  const Options& options, std::stop_token stop) {
    // One buffer for every batch's stretch.
    std::vector<float> buffer;
    // A negative sample count becomes 0, for which the plan has no starts and the result is empty.
    return trackSegmentationBatches(network, decoding, std::max<std::int64_t>(0, source.sampleCount()), speech,
                                    options, stop, [&](std::int64_t first, std::int64_t end) {
                                        // The returned span views this buffer, which the next
                                        // batch resizes and overwrites, so a stretch is good only
                                        // until the next one is asked for. Note that copySamples
                                        // takes a length as its last argument, where the callback
                                        // gets an end.
                                        buffer.resize(static_cast<std::size_t>(end - first));
                                        source.copySamples(buffer.data(), first, end - first);
                                        return std::span<const float>(buffer);
                                    });
}

}  // namespace auren
