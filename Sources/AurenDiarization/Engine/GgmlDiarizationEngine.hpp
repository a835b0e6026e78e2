#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenDiarization/DiarizationEngine.hpp"
#include "AurenDiarization/DiarizationSampleSource.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarization/Engine/TrackSegmentation.hpp"

namespace auren {

// The neural speaker engine on ggml, over one converted weights file in the
// models folder (roles "segmentation", "embedding", "xvector" and "plda"):
//   - the track's speech (an energy gate unless the owner gives a detector)
//     picks the segmentation windows that run;
//   - the windows' local speakers give the stretches spoken alone
//     (EmbeddingPlan), each embedded once from its filter-bank features;
//   - the embeddings are clustered (SpeakerClustering: PLDA, AHC at the
//     threshold, VBx) under the speaker-count hint;
//   - each window's local speakers go to the speaker whose pieces they
//     overlap most, the windows' activity is combined frame by frame
//     (TrackActivity) and each speaker's frames become segments, gaps under
//     "minGapDurationSeconds" closed (none across another speaker's frames
//     when exclusive), speakers named S1, S2, ... by their first segment;
//     a segment's quality is the mean responsibility of its speaker's pieces
//     inside it (of all its pieces when none is).
// Every setting of DiarizationEngineConfig is followed but the two compute
// units (the processor's threads run everything). The track is never read
// into memory whole: the energy gate pulls it from the source a block of
// 30 s at a time, the segmentation one batch's stretch at a time (from its
// first window's start to its last window's end) and the embeddings one
// piece at a time, so a call holds no more of the track than one batch's
// stretch, however long the track. A track without speech, or without a
// stretch long enough to embed, is DiarizationNoSpeech. A stop ends the call
// with CancellationError between batches.
class GgmlDiarizationEngine final : public DiarizationEngine {
public:
    // Pulls from the source the ranges it needs, never the whole track at
    // once.
    using SpeechFinder =
        std::function<std::vector<TrackSegmentation::SpeechRange>(const DiarizationSampleSource& source)>;

    struct Options {
        // Relative to the folder `load` is given.
        std::filesystem::path weightsFile = "speaker-diarization/diarization.gguf";
        // Each source's role and SHA-256: exactly those the file must come from.
        std::map<std::string, std::string> expectedSources;
        // Threads of each graph; 0: a lease of `budget` for the segmentation
        // of each track and each step of its embeddings (the cores free then).
        int threads = 0;
        // The type the embedding network's matrices are kept in (its
        // convolutions' kernels: rounded to).
        EmbeddingNetwork::Precision embeddingPrecision = EmbeddingNetwork::Precision::asStored;
        // Pieces embedded between two stop checks and progress reports.
        std::size_t piecesPerStep = 8;
        // Where the track has speech; empty: the energy gate.
        SpeechFinder speech;
        // The thread budget the process's engines share (outlives the
        // engine); none (and no threads given): one thread.
        ThreadBudget* budget = nullptr;
    };

    static constexpr const char* engineName = "murmel-ggml-diarization";
    static constexpr const char* engineVersion = "1.0";

    explicit GgmlDiarizationEngine(Options options);

    std::string name() const override { return engineName; }
    std::string version() const override { return engineVersion; }

    std::shared_ptr<const DiarizationEngineModels> load(const std::filesystem::path& folder,
                                                        std::stop_token token) override;
    DiarizationEngineResult process(const DiarizationEngineModels& models, const DiarizationSampleSource& source,
                                    const DiarizationEngineConfig& config, const Progress& progress,
                                    std::stop_token token) override;

    // The energy gate: runs of 30 ms frames whose mean square is above
    // -55 dBFS, gaps under 0.5 s joined; the source read `gateBlockSamples`
    // (whole frames) at a time.
    static constexpr std::int64_t gateFrameSamples = 480;
    static constexpr std::int64_t gateBlockSamples = 1000 * gateFrameSamples;
    static std::vector<TrackSegmentation::SpeechRange> audibleRanges(const DiarizationSampleSource& source);

    // Time spent in each block by the last `process` of this engine, in
    // seconds (for the bench).
    struct Timings {
        double segmentation = 0;
        double features = 0;
        double embedding = 0;
        double clustering = 0;
    };
    Timings lastTimings() const AUREN_EXCLUDES(timingsLock_);

private:
    ThreadBudget::Grant threadsNow() const;

    Options options_;
    mutable Mutex timingsLock_;
    Timings timings_ AUREN_GUARDED_BY(timingsLock_);
};

}  // namespace auren
