#pragma once

#include <filesystem>
#include <vector>

namespace auren {

// An audio file as mono 32-bit float samples at a chosen rate: decoded with
// FFmpeg (AudioFileDecoder: WAV, CAF, m4a, ...), its channels averaged, and
// resampled with the streaming resampler when its rate differs.
struct AudioSamples {
    // The decoder's errors pass on; a rate the resampler refuses gives
    // AurenError::io "Could not convert <file name>.".
    static std::vector<float> mono(const std::filesystem::path& url, double sampleRate);
};

}  // namespace auren
