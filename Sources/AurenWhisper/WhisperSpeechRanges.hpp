#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperSpanPlan.hpp"

// The speech whisper.cpp's voice activity detector finds in its frame
// probabilities (one for each 512 samples), worked out as whisper.cpp does it
// without padding, so that the first frames of a track tell which of its
// speech ranges are already final. Pure.
namespace auren::WhisperSpeechRanges {

// Samples a frame covers.
inline constexpr std::int64_t window = 512;

// whisper.cpp's detection parameters, padding aside (none).
struct Settings {
    float threshold = 0.5F;
    int minSpeechMilliseconds = 250;
    int minSilenceMilliseconds = 100;
    float maxSpeechSeconds = FLT_MAX;
};

struct Found {
    // Speech ranges in samples on whisper.cpp's 10 ms clock, as its segments'
    // times (centiseconds) times 160 give them.
    std::vector<SampleRange> speech;
    // How many of the first ranges no later frame changes: all of them when
    // the frames are the whole track's.
    std::size_t settled = 0;
};

// The speech in `probabilities`, the first frames of a track or (when
// `complete`) all of them.
Found speech(std::span<const float> probabilities, const Settings& settings, bool complete);

}  // namespace auren::WhisperSpeechRanges
