#pragma once

#include <cstdint>

namespace auren {

// What one natural-voice render did, summed over its blocks.
struct NaturalSpeechStats {
    // Distinct paragraph numbers among the plan's blocks.
    std::int64_t paragraphs = 0;
    // Frames written to the file (speech, speed change and pauses) ÷ 24000.
    double audioSeconds = 0;
    // Wall-clock seconds in the backend, every take included.
    double synthesisSeconds = 0;
    // Wall-clock seconds hearing takes back, fallback checks included.
    double checkSeconds = 0;
    // Blocks that needed a second take.
    std::int64_t rerenders = 0;
    // Blocks read by the system voice instead.
    std::int64_t fallbacks = 0;
    // Blocks where the system voice was tried but the natural take was kept.
    std::int64_t keptNatural = 0;

    bool operator==(const NaturalSpeechStats&) const = default;
};

}  // namespace auren
