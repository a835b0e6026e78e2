#include "AurenAudio/Values/PCM16.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace auren::PCM16 {

namespace {

#if defined(__SSE2__)
// fromFloat on four samples. The magnitude is rounded and the sign put back
// afterwards, which is the same as rounding half away from zero; a sample of
// full scale becomes 32768 here and is held to 32767 when packed.
inline __m128i fromFloat4(const float* source) noexcept {
    const __m128i bits = _mm_castps_si128(_mm_loadu_ps(source));
    const __m128i negative = _mm_srai_epi32(bits, 31);
    __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    // Not a number, infinite: 0 (magnitudes are non-negative as signed integers).
    magnitude = _mm_and_si128(magnitude, _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x7f800000)));
    // At most full scale: non-negative floats order as their bits do.
    const __m128 held = _mm_min_ps(_mm_castsi128_ps(magnitude), _mm_set1_ps(1.0F));
    const __m128 y = _mm_mul_ps(held, _mm_set1_ps(32768.0F));
    const __m128i whole = _mm_cvttps_epi32(y);
    const __m128 fraction = _mm_sub_ps(y, _mm_cvtepi32_ps(whole));
    const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5F))));
    return _mm_sub_epi32(_mm_xor_si128(rounded, negative), negative);
}
#endif

}  // namespace

void fromFloats(const float* source, std::int16_t* target, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i packed = _mm_packs_epi32(fromFloat4(source + i), fromFloat4(source + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), packed);
    }
#endif
    for (; i < count; ++i) target[i] = fromFloat(source[i]);
}

bool interleave(const PCMBuffer& buffer, std::vector<std::int16_t>& out) {
    if (!buffer.hasFloatSamples()) return false;
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(buffer.format().channels());
    out.resize(frames * channels);
    if (frames == 0) return true;
    if (buffer.format().isInterleaved() || channels == 1) {
        fromFloats(buffer.floatPlane(0).data(), out.data(), frames * channels);
        return true;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const float> plane = buffer.floatPlane(static_cast<int>(c));
        for (std::size_t f = 0; f < frames; ++f) out[f * channels + c] = fromFloat(plane[f]);
    }
    return true;
}

}  // namespace auren::PCM16
