#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "AurenAudio/Values/PCMBuffer.hpp"

namespace auren {

// The one rule by which float samples become signed 16-bit samples, in chunk
// files and in rendered tracks alike, and its inverse.
namespace PCM16 {

// x × 32768 rounded half away from zero, then held to -32768...32767; a
// sample that is infinite or not a number becomes 0. (Computed in double,
// where the scaled float and the added half are exact.)
inline std::int16_t fromFloat(float x) noexcept {
    const double y = static_cast<double>(x) * 32768.0;
    if (!std::isfinite(y)) return 0;
    if (y >= 32767.0) return 32767;
    if (y <= -32768.0) return -32768;
    return static_cast<std::int16_t>(static_cast<int>(y < 0 ? y - 0.5 : y + 0.5));
}

// A stored sample as a float of full scale ±1.0: s / 32768.
inline float toFloat(std::int16_t s) noexcept { return static_cast<float>(s) * 0x1p-15F; }

// The first frameLength() frames of a float buffer (planar or interleaved)
// as interleaved 16-bit samples, replacing the contents of `out`; false,
// with `out` untouched, for a buffer without float samples.
bool interleave(const PCMBuffer& buffer, std::vector<std::int16_t>& out);

}  // namespace PCM16

}  // namespace auren
