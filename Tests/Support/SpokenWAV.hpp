/*
 * Saves float samples through libsndfile in one open, write and close, throwing when the path
 * cannot be opened.
 */
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "Support/SpokenMeeting.hpp"

namespace auren::testsupport {

// Spoken samples (16 kHz mono) as a 16-bit WAV file at `path`.
inline void writeSpokenWAV(const std::filesystem::path& path, const std::vector<float>& samples) {
    SF_INFO format{};
    format.samplerate = spokenRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* output = sf_open(path.c_str(), SFM_WRITE, &format);
    if (output == nullptr) throw std::runtime_error("cannot write " + path.string());
    // With one channel a frame is one sample, so 16000 samples make one second; libsndfile scales
    // -1 to 1 to 16-bit range.
    sf_writef_float(output, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(output);
}

}  // namespace auren::testsupport
