#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// One speaker's stretch of the track as the engine found it, in seconds.
struct DiarizationEngineSegment {
    std::string speaker;
    float start = 0;
    float end = 0;
    float quality = 0;

    bool operator==(const DiarizationEngineSegment&) const = default;
};

// The embedding of one chunk of the track, with the speaker it went to.
struct DiarizationChunkEmbedding {
    std::string speaker;
    float start = 0;
    float end = 0;
    std::vector<float> embedding;

    bool operator==(const DiarizationChunkEmbedding&) const = default;
};

// What the engine's clustering gives for one track.
struct DiarizationEngineResult {
    std::vector<DiarizationEngineSegment> segments;
    std::optional<std::map<std::string, std::vector<float>>> centroids;
    std::optional<std::vector<DiarizationChunkEmbedding>> chunkEmbeddings;

    bool operator==(const DiarizationEngineResult&) const = default;
};

}  // namespace auren
