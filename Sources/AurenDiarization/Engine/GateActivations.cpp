#include "AurenDiarization/Engine/GateActivations.hpp"

#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace auren::GateActivations {

namespace {

#if defined(__x86_64__)

// e^x for x in [−88.37, 88.37] (clamped there): Cephes' expf.
__attribute__((target("avx2,fma"))) inline __m256 gateExp(__m256 x) {
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-88.3762626647949f)), _mm256_set1_ps(88.3762626647949f));
    const __m256 whole = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    x = _mm256_fnmadd_ps(whole, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(whole, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(whole), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
}

__attribute__((target("avx2,fma"))) inline __m256 gateSigmoid(__m256 x) {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(one, gateExp(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

__attribute__((target("avx2,fma"))) inline __m256 gateTanh(__m256 x) {
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 magnitude = _mm256_andnot_ps(signBit, x);
    // Near zero: Cephes' tanhf polynomial.
    const __m256 square = _mm256_mul_ps(x, x);
    __m256 near = _mm256_set1_ps(-5.70498872745e-3f);
    near = _mm256_fmadd_ps(near, square, _mm256_set1_ps(2.06390887954e-2f));
    near = _mm256_fmadd_ps(near, square, _mm256_set1_ps(-5.37397155531e-2f));
    near = _mm256_fmadd_ps(near, square, _mm256_set1_ps(1.33314422036e-1f));
    near = _mm256_fmadd_ps(near, square, _mm256_set1_ps(-3.33332819422e-1f));
    near = _mm256_fmadd_ps(_mm256_mul_ps(near, square), x, x);
    // Further out: 1 − 2 / (e^{2|x|} + 1), with the sign of x.
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 grown = gateExp(_mm256_add_ps(magnitude, magnitude));
    __m256 far = _mm256_sub_ps(one, _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(grown, one)));
    far = _mm256_or_ps(far, _mm256_and_ps(signBit, x));
    const __m256 isFar = _mm256_cmp_ps(magnitude, _mm256_set1_ps(0.625f), _CMP_GT_OQ);
    return _mm256_blendv_ps(near, far, isFar);
}

// `function` of every value: whole vectors, then the rest through one padded.
template <__m256 (*function)(__m256)>
__attribute__((target("avx2,fma"))) void gateApplyAvx2(float* values, std::size_t count) {
    std::size_t index = 0;
    for (; index + 8 <= count; index += 8) _mm256_storeu_ps(values + index, function(_mm256_loadu_ps(values + index)));
    if (index == count) return;
    alignas(32) float rest[8] = {};
    for (std::size_t k = index; k < count; ++k) rest[k - index] = values[k];
    _mm256_store_ps(rest, function(_mm256_load_ps(rest)));
    for (std::size_t k = index; k < count; ++k) values[k] = rest[k - index];
}

#endif

}  // namespace

void sigmoid(std::span<float> values, VectorKernel kernel) {
#if defined(__x86_64__)
    if (vectorKernelUsesAvx2(kernel)) {
        gateApplyAvx2<gateSigmoid>(values.data(), values.size());
        return;
    }
#endif
    (void)kernel;
    for (auto& value : values) value = 1.0f / (1.0f + std::exp(-value));
}

void tanh(std::span<float> values, VectorKernel kernel) {
#if defined(__x86_64__)
    if (vectorKernelUsesAvx2(kernel)) {
        gateApplyAvx2<gateTanh>(values.data(), values.size());
        return;
    }
#endif
    (void)kernel;
    for (auto& value : values) value = std::tanh(value);
}

}  // namespace auren::GateActivations
