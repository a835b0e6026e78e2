#pragma once

// A track as the recorder renders it for the diarizer, written from samples,
// for the tests and benchmarks that hand the diarizer synthetic speech
// (Support/SpokenMeeting.hpp) without recording it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

inline constexpr int renderedTrackRate = 16000;

// `value`'s lowest `count` bytes, the highest first, appended to `bytes`.
inline void appendBigEndian(std::string& bytes, std::uint64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// `samples` (16 kHz mono, clamped to [-1, 1]) as a CAF file of little-endian
// 16-bit integers at `path`.
inline void writeRenderedTrack(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::string bytes = "caff";
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, 0, 2);
    bytes += "desc";
    appendBigEndian(bytes, 32, 8);
    const double rate = renderedTrackRate;
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rate);
    appendBigEndian(bytes, rateBits, 8);
    bytes += "lpcm";
    for (const std::uint64_t value : {2, 2, 1, 1, 16}) appendBigEndian(bytes, value, 4);  // little-endian integers
    bytes += "data";
    appendBigEndian(bytes, 4 + 2 * samples.size(), 8);
    appendBigEndian(bytes, 0, 4);
    for (const float sample : samples) {
        const auto value = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767.0F)));
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    writeFile(path, bytes);
}

}  // namespace auren::testsupport
