#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/FloatVector.hpp"

namespace auren {

// The raw answer of a diarization engine for one request. Every time is in
// seconds from the start of the request's audio file; labels are local to
// one output. None of these records is stored.

struct RawDiarizationSegment {
    std::string speaker;
    double start = 0;
    double end = 0;
    std::optional<double> quality;  // the engine's score, when it gives one

    bool operator==(const RawDiarizationSegment&) const = default;
};

struct EmbeddingWindow {
    std::string speaker;
    double start = 0;
    double end = 0;
    FloatVector vector;

    bool operator==(const EmbeddingWindow&) const = default;
};

struct DiarizerOutput {
    std::vector<RawDiarizationSegment> segments;
    std::map<std::string, FloatVector> centroids;  // by speaker label
    std::vector<EmbeddingWindow> windows;
    double processingSeconds = 0;

    bool operator==(const DiarizerOutput&) const = default;
};

}  // namespace auren
