/*
 * Writes small 16-bit sound files through libsndfile, so tests have real audio of a chosen rate,
 * length and channel count.
 */
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace auren::testsupport {

// A 16-bit WAV of `frames` frames, each frame `frame` (one value a channel).
inline void writeWAV(const std::filesystem::path& path, int rate, std::int64_t frames,
                     const std::vector<short>& frame) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(frame.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // One second of repeated frames serves each write, so the buffer does not grow with the
    // length: 40000 frames at 16000 go out as 16000, 16000 and 8000.
    std::vector<short> second;
    for (int index = 0; index < rate; ++index) second.insert(second.end(), frame.begin(), frame.end());
    for (std::int64_t done = 0; done < frames; done += rate) {
        sf_writef_short(file, second.data(), std::min<std::int64_t>(rate, frames - done));
    }
    sf_close(file);
}

}  // namespace auren::testsupport
