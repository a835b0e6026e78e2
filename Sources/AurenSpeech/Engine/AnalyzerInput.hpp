#pragma once

#include <vector>

namespace auren {

// One block of audio in the analyzer's own format (mono 32-bit float at
// `sampleRate`), starting at `startTime` seconds on the session timeline.
struct AnalyzerInput {
    std::vector<float> samples;
    double sampleRate = 16000;
    double startTime = 0;

    bool operator==(const AnalyzerInput&) const = default;
};

}  // namespace auren
