#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "AurenDiarization/DiarizationSampleSource.hpp"
#include "AurenDiarization/Engine/PowersetDecoding.hpp"
#include "AurenDiarization/Engine/SegmentationNetwork.hpp"

namespace auren {

// The segmentation of a whole track: windows of `windowSeconds` every
// `windowSeconds · stepRatio` (the recorded settings
// "segmentationWindowSeconds" and "segmentationStepRatio"), from the
// track's start while a whole window fits, then one last window from the
// next step on, padded with silence, when the track goes on past the last
// whole one (a track shorter than a window gives that one padded window).
// Only windows that overlap the voice activity's speech run through the
// network, several windows to one graph (consecutive windows, a batch ending
// where the next window would leave a gap after the last); each gives its
// local speakers' activity per frame.
class TrackSegmentation {
public:
    struct Options {
        double windowSeconds = 10.0;
        double stepRatio = 0.2;
        // Threads of each graph; windows batched in one graph. Windows of a
        // batch overlap, so the sinc filters run once over the stretch they
        // cover, and their recurrences run together, up to six windows of a
        // direction in one task: six give the two directions' tasks to two
        // threads (more threads want more windows).
        int threads = 1;
        std::size_t batchWindows = 6;
    };

    // A stretch of speech the voice activity detector heard, in samples of
    // the track, end excluded.
    struct SpeechRange {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    struct Window {
        // The window's first sample in the track.
        std::int64_t start = 0;
        // Per frame, each local speaker's activity (0 or 1).
        SegmentationNetwork::Frames activity;
    };

    // Where the windows of a track of `samples` samples start, and which of
    // them overlap `speech`: the pure plan. Refuses (AurenError::invalidInput)
    // a window length that is not a positive number of seconds below an
    // hour, or a step ratio outside (0, 1].
    struct Plan {
        std::int64_t windowSamples = 0;
        std::int64_t stepSamples = 0;
        std::vector<std::int64_t> starts;
    };
    static Plan plan(std::int64_t samples, double sampleRate, const Options& options,
                     const std::vector<SpeechRange>& speech);

    // Runs the planned windows of `samples` (at the network's sample rate)
    // through `network` and decodes them, batch after batch; a stop
    // requested through `stop` ends the run with CancellationError before
    // the next batch. A window shorter than the network's receptive field, or
    // a decoding of another class count than the network's, is refused
    // (AurenError::invalidInput).
    static std::vector<Window> segment(const SegmentationNetwork& network, const PowersetDecoding& decoding,
                                       std::span<const float> samples, const std::vector<SpeechRange>& speech,
                                       const Options& options, std::stop_token stop = {});

    // The same over the samples of `source`, read a batch at a time: only
    // the stretch from a batch's first window's start to its last window's
    // end (at most `batchWindows` windows long) is in memory at once.
    static std::vector<Window> segment(const SegmentationNetwork& network, const PowersetDecoding& decoding,
                                       const DiarizationSampleSource& source, const std::vector<SpeechRange>& speech,
                                       const Options& options, std::stop_token stop = {});
};

}  // namespace auren
