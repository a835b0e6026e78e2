#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// The settings of one diarization call as the engine takes them. The values
// written here are the engine's defaults; LocalDiarizerConfiguration changes
// the threshold, the exclusive segments, the chunk embeddings and the speaker
// counts, and records all of them with every run.
struct DiarizationEngineConfig {
    double clusteringThreshold = 0.6;
    bool exclusiveSegments = false;
    bool exposeChunkEmbeddings = false;
    std::optional<std::int64_t> minimumSpeakers;
    std::optional<std::int64_t> maximumSpeakers;
    std::optional<std::int64_t> exactSpeakers;

    std::string computeUnits = "all";
    std::string fbankComputeUnits = "cpuOnly";
    bool embeddingExcludeOverlap = true;
    double minGapDurationSeconds = 0.1;
    double minSegmentDurationSeconds = 1.0;
    double segmentationStepRatio = 0.2;
    double segmentationWindowSeconds = 10.0;
    std::int64_t vbxMaxIterations = 20;
    double warmStartFa = 0.07;
    double warmStartFb = 0.8;

    bool operator==(const DiarizationEngineConfig&) const = default;
};

}  // namespace auren
