#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AurenAudio/Values/PCMBuffer.hpp"

namespace auren {

// The one rule by which float samples become signed 16-bit samples, in chunk
// files and in rendered tracks alike, and its inverse.
namespace PCM16 {

// x × 32768 rounded half away from zero, then held to -32768...32767; a
// sample that is infinite or not a number becomes 0. Written with integer
// selects on the sample's bits so that loops over samples vectorize; the
// scaled sample, its truncation and the remaining fraction are all exact.
inline std::int16_t fromFloat(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t sign = bits & 0x80000000U;
    std::uint32_t magnitude = bits & 0x7fffffffU;
    magnitude = magnitude < 0x7f800000U ? magnitude : 0U;           // not a number, infinite: 0
    magnitude = magnitude < 0x3f800000U ? magnitude : 0x3f800000U;  // at most full scale
    bits = sign | magnitude;
    float held;
    std::memcpy(&held, &bits, sizeof held);
    const float y = held * 32768.0F;
    const int whole = static_cast<int>(y);
    const float fraction = y - static_cast<float>(whole);
    const int rounded = whole + static_cast<int>(fraction >= 0.5F) - static_cast<int>(fraction <= -0.5F);
    return static_cast<std::int16_t>(rounded > 32767 ? 32767 : rounded);
}

// fromFloat applied to `count` samples, several at a time: the same result
// for every sample, at a fraction of the cost of the scalar loop.
void fromFloats(const float* source, std::int16_t* target, std::size_t count) noexcept;

// A stored sample as a float of full scale ±1.0: s / 32768.
inline float toFloat(std::int16_t s) noexcept { return static_cast<float>(s) * 0x1p-15F; }

// The first frameLength() frames of a float buffer (planar or interleaved)
// as interleaved 16-bit samples, replacing the contents of `out`; false,
// with `out` untouched, for a buffer without float samples.
bool interleave(const PCMBuffer& buffer, std::vector<std::int16_t>& out);

}  // namespace PCM16

}  // namespace auren
