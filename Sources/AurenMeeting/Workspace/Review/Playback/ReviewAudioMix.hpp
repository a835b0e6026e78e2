#pragma once

#include <cstdint>
#include <vector>

namespace auren {

// A volume plan for one track of a playback composition, in its ticks
// (1/7056000 s, a common multiple of 44.1 and 48 kHz).
struct ReviewAudioMix {
    static constexpr std::int64_t ticksPerSecond = 7'056'000;

    struct Ramp {
        std::int64_t start = 0;
        std::int64_t end = 0;
        float from = 0;
        float to = 0;
        bool operator==(const Ramp&) const = default;
    };

    std::int32_t trackID = 0;
    float initial = 1;  // from time zero
    std::vector<Ramp> ramps;

    bool operator==(const ReviewAudioMix&) const = default;
};

}  // namespace auren
