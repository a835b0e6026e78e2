#include "AurenAudio/Values/PCM16.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define AUREN_PCM16_AVX2 1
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

#if defined(AUREN_PCM16_AVX2)
// fromFloat4 on eight samples, for processors with AVX2.
[[gnu::target("avx2")]] inline __m256i fromFloat8(const float* source) noexcept {
    const __m256i bits = _mm256_castps_si256(_mm256_loadu_ps(source));
    const __m256i negative = _mm256_srai_epi32(bits, 31);
    __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi32(0x7fffffff));
    magnitude = _mm256_and_si256(magnitude, _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), magnitude));
    const __m256 held = _mm256_min_ps(_mm256_castsi256_ps(magnitude), _mm256_set1_ps(1.0F));
    const __m256 y = _mm256_mul_ps(held, _mm256_set1_ps(32768.0F));
    const __m256i whole = _mm256_cvttps_epi32(y);
    const __m256 fraction = _mm256_sub_ps(y, _mm256_cvtepi32_ps(whole));
    const __m256i rounded =
        _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5F), _CMP_GE_OQ)));
    return _mm256_sub_epi32(_mm256_xor_si256(rounded, negative), negative);
}

// Converts whole runs of sixteen samples; returns how many it converted.
[[gnu::target("avx2")]] std::size_t fromFloats16(const float* source, std::int16_t* target,
                                                  std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Packing works within each 128-bit half; the permutation puts the
        // four groups of four back in order.
        const __m256i packed = _mm256_packs_epi32(fromFloat8(source + i), fromFloat8(source + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

bool hasAVX2() noexcept {
    static const bool supported = __builtin_cpu_supports("avx2") != 0;
    return supported;
}
#endif

}  // namespace

void fromFloats(const float* source, std::int16_t* target, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(AUREN_PCM16_AVX2)
    if (hasAVX2()) i = fromFloats16(source, target, count);
#endif
#if defined(__SSE2__)
    // Runs of eight: everything without AVX2, the rest of a run with it.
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
