/*
 * Runs the inner arithmetic of an inference engine on raw buffers: tiles of matrix products with
 * an epilogue, in-place sigmoid and tanh, and float conversions to and from half precision and to
 * PCM16. multiplyPanel picks a kernel by processor, weight format, arithmetic and row count, and
 * each kernel goes through start values, products, bias, residual and activation in the same
 * order. Functions that take Lanes fall back to portable loops unless `best` is asked for and the
 * processor has AVX2, FMA and F16C. pcm16Runs checks for AVX2 alone and leaves the end of a run to
 * its caller.
 */
#include "AurenCore/Kernels/EngineKernels.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "AurenCore/Base/ProcessorFeatures.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// This file is compiled with -ffp-contract=off (CMakeLists.txt): a product
// and a sum written apart stay apart, so the exact arithmetic is exact in the
// vector code too, and only the fused code's explicit multiply-adds fuse.

namespace auren::EngineKernels {

namespace {

// Must agree with kernelActivateVector, edge cases included: relu turns NaN and −0 into +0 because
// the comparison fails, while leaky keeps NaN. With a slope of 0.1, leaky turns −2 into −0.2.
float kernelActivate(float value, const Epilogue& epilogue) {
    switch (epilogue.activation) {
        case Activation::none: return value;
        case Activation::relu: return value > 0 ? value : 0.0f;
        case Activation::leaky: return value > 0 ? value : epilogue.slope * value;
    }
    return value;
}

// The panel's weight of input row `index` (panel order), as F32.
inline float kernelWeight(const Panel& panel, std::int64_t index) {
    // F32 weights win when both pointers are set; `halves` is read only when `values` is null.
    return panel.values != nullptr ? panel.values[index] : fromHalf(panel.halves[index]);
}

// The reference form of the kernel. Each output is one running sum taken in ascending input order,
// the same order as the unfused vector code, since another order would round differently.
void kernelTilePortable(const PanelTile& tile, const Panel& panel, const PanelOptions& options) {
    const std::int64_t offset = options.offset;
    // The depth has to be a multiple of the segment count, as the division drops a remainder:
    // depth 12 in 3 segments reads 4 inputs from each.
    const std::int64_t segmentDepth = panel.depth / tile.segments;
    for (int row = 0; row < tile.rows; ++row) {
        float sums[panelWidth];
        for (int column = 0; column < panelWidth; ++column) {
            // A null start means the sums begin at zero. Columns past panel.columns are summed as
            // well, so a narrow panel still needs panelWidth weights for each input; their sums
            // are dropped at the end.
            sums[column] =
                tile.start[row] != nullptr && column < panel.columns ? tile.start[row][offset + column] : 0.0f;
        }
        // Runs on across segments but restarts for each row: all rows share one panel, laid out as
        // if the segments were joined. Input k of segment s has its weights from (s * segmentDepth
        // + k) * panelWidth.
        std::int64_t weight = 0;
        for (int segment = 0; segment < tile.segments; ++segment) {
            const float* input = tile.input[segment][row];
            for (std::int64_t k = 0; k < segmentDepth; ++k) {
                const float value = input[k];
                for (int column = 0; column < panelWidth; ++column) {
                    sums[column] = sums[column] + value * kernelWeight(panel, weight + column);
                }
                weight += panelWidth;
            }
        }
        // Only the panel's own columns are written, so what lies beside them in the output row is
        // left alone. The offset applies to start, residual and output, but not to the bias, which
        // belongs to the panel.
        for (int column = 0; column < panel.columns; ++column) {
            float value = panel.bias != nullptr ? sums[column] + panel.bias[column] : sums[column];
            if (tile.residual[row] != nullptr) value += tile.residual[row][offset + column];
            tile.output[row][offset + column] = kernelActivate(value, options.epilogue);
        }
    }
}

#if defined(__x86_64__)

// Lets single functions use these instructions while the rest of the file is built for the
// baseline processor. Code marked with it may run only after vectorLanes() has returned true.
#define AUREN_KERNEL_TARGET __attribute__((target("avx2,fma,f16c")))

// Needs `columns` between 0 and 16. Fewer than 16 go through a zeroed buffer, so nothing past the
// end of the source is read: with 10 columns, `high` holds two values and six zeros.
AUREN_KERNEL_TARGET inline void kernelLoad(const float* from, int columns, __m256& low, __m256& high) {
    if (columns == panelWidth) {
        low = _mm256_loadu_ps(from);
        high = _mm256_loadu_ps(from + 8);
        return;
    }
    alignas(32) float padded[panelWidth] = {};
    std::memcpy(padded, from, static_cast<std::size_t>(columns) * sizeof(float));
    low = _mm256_load_ps(padded);
    high = _mm256_load_ps(padded + 8);
}

// The counterpart of kernelLoad: a narrow panel's surplus lanes end in the buffer and never reach
// the output row.
AUREN_KERNEL_TARGET inline void kernelStore(float* to, int columns, __m256 low, __m256 high) {
    if (columns == panelWidth) {
        _mm256_storeu_ps(to, low);
        _mm256_storeu_ps(to + 8, high);
        return;
    }
    alignas(32) float padded[panelWidth];
    _mm256_store_ps(padded, low);
    _mm256_store_ps(padded + 8, high);
    std::memcpy(to, padded, static_cast<std::size_t>(columns) * sizeof(float));
}

AUREN_KERNEL_TARGET inline __m256 kernelActivateVector(__m256 value, const Epilogue& epilogue) {
    switch (epilogue.activation) {
        case Activation::none: return value;
        // The operand order matters: for a NaN, or for two zeros, this instruction returns its
        // second operand, which gives +0 as the scalar comparison does.
        case Activation::relu: return _mm256_max_ps(value, _mm256_setzero_ps());
        case Activation::leaky: {
            // An ordered comparison is false for NaN, so such a lane takes the slope product and
            // stays NaN.
            const __m256 positive = _mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_GT_OQ);
            return _mm256_blendv_ps(_mm256_mul_ps(value, _mm256_set1_ps(epilogue.slope)), value, positive);
        }
    }
    return value;
}

// The panel's two rows of eight weights of one input.
template <typename Weight>
AUREN_KERNEL_TARGET inline void kernelWeights(const Weight* weights, __m256& first, __m256& second) {
    // The weight's size selects the load. Half weights take 16 bytes for eight, so `halves + 1` is
    // the ninth weight; neither form needs aligned weights.
    if constexpr (sizeof(Weight) == sizeof(float)) {
        first = _mm256_loadu_ps(weights);
        second = _mm256_loadu_ps(weights + 8);
    } else {
        const auto* halves = reinterpret_cast<const __m128i*>(weights);
        first = _mm256_cvtph_ps(_mm_loadu_si128(halves));
        second = _mm256_cvtph_ps(_mm_loadu_si128(halves + 1));
    }
}

// R rows by the panel's 16 outputs: 2R sums of eight lanes in registers,
// beside the panel's two rows of weights.
template <typename Weight, bool Fused, int R>
AUREN_KERNEL_TARGET void kernelTileVector(const PanelTile& tile, const Weight* panel, const Panel& shape,
                                          const PanelOptions& options) {
    const std::int64_t offset = options.offset;
    const std::int64_t segmentDepth = shape.depth / tile.segments;
    // At six rows these are twelve registers; two for weights and one for the broadcast input make
    // 15 of the 16 that AVX2 has. A seventh row would spill sums to memory.
    __m256 low[R];
    __m256 high[R];
#pragma GCC unroll 6
    for (int row = 0; row < R; ++row) {
        if (tile.start[row] != nullptr) {
            kernelLoad(tile.start[row] + offset, shape.columns, low[row], high[row]);
        } else {
            low[row] = _mm256_setzero_ps();
            high[row] = _mm256_setzero_ps();
        }
    }
    // Not reset between segments, since the panel's weights follow one another through all of
    // them.
    const Weight* weights = panel;
    for (int segment = 0; segment < tile.segments; ++segment) {
        const float* input[R];
#pragma GCC unroll 6
        for (int row = 0; row < R; ++row) input[row] = tile.input[segment][row];
        for (std::int64_t k = 0; k < segmentDepth; ++k) {
            __m256 first;
            __m256 second;
            // Loaded, and widened if half, once for each input and then shared by all R rows.
            kernelWeights(weights, first, second);
            weights += panelWidth;
#pragma GCC unroll 6
            for (int row = 0; row < R; ++row) {
                const __m256 value = _mm256_broadcast_ss(input[row] + k);
                if constexpr (Fused) {
                    // Rounds once for product and sum together, so the last bits can differ from
                    // the branch below, which rounds twice like the portable loop.
                    low[row] = _mm256_fmadd_ps(value, first, low[row]);
                    high[row] = _mm256_fmadd_ps(value, second, high[row]);
                } else {
                    low[row] = _mm256_add_ps(low[row], _mm256_mul_ps(value, first));
                    high[row] = _mm256_add_ps(high[row], _mm256_mul_ps(value, second));
                }
            }
        }
    }
    __m256 biasLow = _mm256_setzero_ps();
    __m256 biasHigh = _mm256_setzero_ps();
    if (shape.bias != nullptr) kernelLoad(shape.bias, shape.columns, biasLow, biasHigh);
#pragma GCC unroll 6
    for (int row = 0; row < R; ++row) {
        __m256 first = low[row];
        __m256 second = high[row];
        // Skipped when there is no bias rather than adding the zeros set above: −0 + 0 gives +0,
        // which would differ from the portable result.
        if (shape.bias != nullptr) {
            first = _mm256_add_ps(first, biasLow);
            second = _mm256_add_ps(second, biasHigh);
        }
        if (tile.residual[row] != nullptr) {
            __m256 residualLow;
            __m256 residualHigh;
            kernelLoad(tile.residual[row] + offset, shape.columns, residualLow, residualHigh);
            first = _mm256_add_ps(first, residualLow);
            second = _mm256_add_ps(second, residualHigh);
        }
        kernelStore(tile.output[row] + offset, shape.columns, kernelActivateVector(first, options.epilogue),
                    kernelActivateVector(second, options.epilogue));
    }
}

// Turns the row count into a template argument, so that the row loops have a fixed length. Expects
// 1 to 6 rows: the default case handles exactly six, and multiplyPanel has already turned away
// counts below one.
template <typename Weight, bool Fused>
void kernelTileRows(const PanelTile& tile, const Weight* weights, const Panel& panel, const PanelOptions& options) {
    switch (tile.rows) {
        case 1: kernelTileVector<Weight, Fused, 1>(tile, weights, panel, options); return;
        case 2: kernelTileVector<Weight, Fused, 2>(tile, weights, panel, options); return;
        case 3: kernelTileVector<Weight, Fused, 3>(tile, weights, panel, options); return;
        case 4: kernelTileVector<Weight, Fused, 4>(tile, weights, panel, options); return;
        case 5: kernelTileVector<Weight, Fused, 5>(tile, weights, panel, options); return;
        default: kernelTileVector<Weight, Fused, 6>(tile, weights, panel, options); return;
    }
}

// e^x for x in [−88.37, 88.37] (clamped there): Cephes' expf.
AUREN_KERNEL_TARGET inline __m256 gateExp(__m256 x) {
    // The upper bound keeps `whole` at 127 or less, thus the exponent field below at 254 or less;
    // 255 would mean infinity. At the lower bound the field is 0 and the result is 0.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-88.3762626647949f)), _mm256_set1_ps(88.3762626647949f));
    // Splits x into whole * ln 2 + r with a small r, so that e^x = 2^whole * e^r. For x = 1: 1.44
    // + 0.5 floors to 1, r is 0.307, and 2 * 1.359 gives 2.718.
    const __m256 whole = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    // ln 2 is taken off in two parts, 0.693359375 and −0.000212194, which together hold more
    // digits than one float. A single constant would cost r its accuracy when `whole` is large.
    x = _mm256_fnmadd_ps(whole, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(whole, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
    // Completes e^r as 1 + r + r² * y, with y the polynomial built so far.
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    // Builds 2^whole directly in the float's exponent field: 1 + 127 = 128, shifted by 23, is the
    // float 2.0.
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(whole), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
}

// Computes 1 / (1 + e^−x). As gateExp stays finite, the divisor does too; a large positive x gives
// exactly 1.
AUREN_KERNEL_TARGET inline __m256 gateSigmoid(__m256 x) {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(one, gateExp(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

// Works out both forms for every lane and picks one by magnitude. The exponential form would lose
// digits near zero, where it subtracts two almost equal numbers. A NaN fails the comparison and
// comes out of the polynomial as NaN.
AUREN_KERNEL_TARGET inline __m256 gateTanh(__m256 x) {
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
    // For x = −1: e² is 7.389, 1 − 2 / 8.389 is 0.762, and the sign bit put back gives −0.762. The
    // result before that is never negative, so OR-ing the sign in is enough.
    const __m256 grown = gateExp(_mm256_add_ps(magnitude, magnitude));
    __m256 far = _mm256_sub_ps(one, _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(grown, one)));
    far = _mm256_or_ps(far, _mm256_and_ps(signBit, x));
    const __m256 isFar = _mm256_cmp_ps(magnitude, _mm256_set1_ps(0.625f), _CMP_GT_OQ);
    return _mm256_blendv_ps(near, far, isFar);
}

// `function` of every value: whole vectors, then the rest through one padded.
template <__m256 (*function)(__m256)>
AUREN_KERNEL_TARGET void gateApplyVector(float* values, std::size_t count) {
    // For 19 values, two whole vectors are done in place and the last three pass through `rest`.
    // Only those three are copied back, so nothing beyond `count` is read or written; an empty run
    // touches no memory.
    std::size_t index = 0;
    for (; index + 8 <= count; index += 8) _mm256_storeu_ps(values + index, function(_mm256_loadu_ps(values + index)));
    if (index == count) return;
    alignas(32) float rest[8] = {};
    for (std::size_t k = index; k < count; ++k) rest[k - index] = values[k];
    _mm256_store_ps(rest, function(_mm256_load_ps(rest)));
    for (std::size_t k = index; k < count; ++k) values[k] = rest[k - index];
}

#undef AUREN_KERNEL_TARGET

// PCM16::fromFloat on four samples. The magnitude is rounded and the sign put
// back afterwards, which is the same as rounding half away from zero; a sample
// of full scale becomes 32768 here and is held to 32767 when packed.
inline __m128i pcmFromFloat4(const float* source) noexcept {
    const __m128i bits = _mm_castps_si128(_mm_loadu_ps(source));
    // All ones for a negative sample, otherwise zero; the last step uses it to negate without a
    // branch.
    const __m128i negative = _mm_srai_epi32(bits, 31);
    __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    // Not a number, infinite: 0 (magnitudes are non-negative as signed integers).
    magnitude = _mm_and_si128(magnitude, _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x7f800000)));
    // At most full scale: non-negative floats order as their bits do.
    const __m128 held = _mm_min_ps(_mm_castsi128_ps(magnitude), _mm_set1_ps(1.0F));
    // Scaling by a power of two is exact, so the only rounding is the one done below.
    const __m128 y = _mm_mul_ps(held, _mm_set1_ps(32768.0F));
    const __m128i whole = _mm_cvttps_epi32(y);
    const __m128 fraction = _mm_sub_ps(y, _mm_cvtepi32_ps(whole));
    // A true comparison is −1 as an integer, so subtracting it adds one: 2.5 has whole 2 and
    // fraction 0.5, and becomes 3.
    const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5F))));
    // Flipping the bits and subtracting −1 negates: 3 becomes −4, then −3. Zeros in `negative`
    // leave the value as it is.
    return _mm_sub_epi32(_mm_xor_si128(rounded, negative), negative);
}

// pcmFromFloat4 on eight samples, for processors with AVX2.
[[gnu::target("avx2")]] inline __m256i pcmFromFloat8(const float* source) noexcept {
    // Has to give the same result as pcmFromFloat4 step for step, since one run of samples can
    // pass through both.
    const __m256i bits = _mm256_castps_si256(_mm256_loadu_ps(source));
    const __m256i negative = _mm256_srai_epi32(bits, 31);
    __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi32(0x7fffffff));
    // AVX2 compares integers only for equality and greater-than, hence the swapped operands.
    magnitude = _mm256_and_si256(magnitude, _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), magnitude));
    const __m256 held = _mm256_min_ps(_mm256_castsi256_ps(magnitude), _mm256_set1_ps(1.0F));
    const __m256 y = _mm256_mul_ps(held, _mm256_set1_ps(32768.0F));
    const __m256i whole = _mm256_cvttps_epi32(y);
    const __m256 fraction = _mm256_sub_ps(y, _mm256_cvtepi32_ps(whole));
    const __m256i rounded =
        _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5F), _CMP_GE_OQ)));
    return _mm256_sub_epi32(_mm256_xor_si256(rounded, negative), negative);
}

// Whole runs of sixteen samples; returns how many it converted.
[[gnu::target("avx2")]] std::size_t pcmFromFloats16(const float* source, std::int16_t* target,
                                                     std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Packing works within each 128-bit half; the permutation puts the
        // four groups of four back in order.
        const __m256i packed = _mm256_packs_epi32(pcmFromFloat8(source + i), pcmFromFloat8(source + i + 8));
        // Packing leaves the groups as samples 0–3, 8–11, 4–7, 12–15; 0xD8 selects quarters 0, 2,
        // 1, 3 and so restores ascending order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

#endif

bool kernelUsesVector(Lanes lanes) noexcept {
#if defined(__x86_64__)
    return lanes == Lanes::best && vectorLanes();
#else
    (void)lanes;
    return false;
#endif
}

}  // namespace

bool vectorLanes() noexcept {
    // Detected on the first call and kept; initialization of a local static is thread-safe. All
    // three features are required because the kernels are compiled for all three together.
    static const bool wide = [] {
        const ProcessorFeatures& features = ProcessorFeatures::ofThisProcessor();
        return features.avx2 && features.fma && features.f16c;
    }();
    return wide;
}

// Adds the products of one tile to its start values and writes the finished outputs. The panel
// needs `halves` whenever `values` is null.
void multiplyPanel(const PanelTile& tile, const Panel& panel, const PanelOptions& options) {
    // Returns with the outputs untouched, so an empty depth does not apply start, bias or residual
    // either. The segment check also keeps the kernels from dividing by zero.
    if (tile.rows <= 0 || tile.segments < 1 || panel.depth <= 0) return;
#if defined(__x86_64__)
    if (kernelUsesVector(options.lanes)) {
        const bool fused = options.arithmetic == Arithmetic::fused;
        if (panel.values != nullptr) {
            if (fused) {
                kernelTileRows<float, true>(tile, panel.values, panel, options);
            } else {
                kernelTileRows<float, false>(tile, panel.values, panel, options);
            }
        } else if (fused) {
            kernelTileRows<std::uint16_t, true>(tile, panel.halves, panel, options);
        } else {
            kernelTileRows<std::uint16_t, false>(tile, panel.halves, panel, options);
        }
        return;
    }
#endif
    // This path does not look at options.arithmetic: products and sums are rounded separately
    // here.
    kernelTilePortable(tile, panel, options);
}

// Rounds to the nearest half, ties to even. The sign is set aside first, so that comparing bits
// compares magnitudes.
std::uint16_t toHalf(float value) noexcept {
    constexpr std::uint32_t infinity = 255u << 23;
    // This is 65536. Values from 65520 up to it pass through the normal branch, where rounding
    // carries into the exponent and yields 0x7c00, infinity.
    constexpr std::uint32_t tooLarge = (127u + 16u) << 23;
    // This is 0.5, whose neighbouring floats lie 2^−24 apart, exactly the step of subnormal
    // halves. Adding it makes the addition itself round, and the difference in bits is the result:
    // 2^−24 gives 0x0001.
    const float subnormalMagic = std::bit_cast<float>(((127u - 15u) + (23u - 10u) + 1u) << 23);
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint16_t half = 0;
    if (bits >= tooLarge) {
        // Bits above infinity's are a NaN, which becomes one fixed quiet NaN without its payload;
        // the sign is still added at the end.
        half = bits > infinity ? 0x7e00 : 0x7c00;
    } else if (bits < (113u << 23)) {
        const float shifted = std::bit_cast<float>(bits) + subnormalMagic;
        half = static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(shifted) -
                                          std::bit_cast<std::uint32_t>(subnormalMagic));
    } else {
        // Decides ties: only an odd last bit gets the extra unit that makes an exact half carry.
        // So 1 + 2^−11 falls to 0x3C00, while 1 + 3 * 2^−11 rises to 0x3C02.
        const std::uint32_t odd = (bits >> 13) & 1u;
        bits += 0xC8000000u + 0xfffu;  // the exponent rebased from 127 to 15, and half a unit less one
        bits += odd;
        half = static_cast<std::uint16_t>(bits >> 13);
    }
    return static_cast<std::uint16_t>(half | (sign >> 16));
}

// Widens exactly, since every half has a float of the same value. Doubling the word drops the sign
// and leaves the exponent in the top five bits.
float fromHalf(std::uint16_t half) noexcept {
    const std::uint32_t word = static_cast<std::uint32_t>(half) << 16;
    const std::uint32_t sign = word & 0x80000000u;
    const std::uint32_t doubled = word + word;
    // Adds 224 to the exponent, then scales by 2^−112, a net rebase of 112. The detour lets
    // exponent 31 reach 255, so infinity and NaN survive. 0x3C00 becomes 2^112 * 2^−112 = 1.
    const float normal = std::bit_cast<float>((doubled >> 4) + (0xE0u << 23)) * 0x1.0p-112f;
    // Places the mantissa m in the low bits of 0.5, giving 0.5 + m * 2^−24; the subtraction leaves
    // m * 2^−24 exactly, and zero for m = 0.
    const float subnormal = std::bit_cast<float>((doubled >> 17) | (126u << 23)) - 0.5f;
    // Below 2^27 the exponent field is zero, which means a subnormal or zero; the other result is
    // discarded.
    const std::uint32_t magnitude = doubled < (1u << 27) ? std::bit_cast<std::uint32_t>(subnormal)
                                                          : std::bit_cast<std::uint32_t>(normal);
    return std::bit_cast<float>(sign | magnitude);
}

// Returns how many samples were converted, and the caller continues from there. With AVX2, 30
// samples go as 16 and 8, returning 24; on other architectures nothing is converted and 0 comes
// back.
std::size_t pcm16Runs(const float* source, std::int16_t* target, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__x86_64__)
    static const bool avx2 = ProcessorFeatures::ofThisProcessor().avx2;
    if (avx2) i = pcmFromFloats16(source, target, count);
    // Runs of eight: everything without AVX2, the rest of a run with it.
    for (; i + 8 <= count; i += 8) {
        // A single 128-bit pack keeps the samples in order, so no permutation is needed here.
        const __m128i packed = _mm_packs_epi32(pcmFromFloat4(source + i), pcmFromFloat4(source + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), packed);
    }
#else
    (void)source;
    (void)target;
    (void)count;
#endif
    return i;
}

// Works in place. The vector form approximates the exponential by a polynomial, so its last digits
// may differ from the portable loop's.
void sigmoid(std::span<float> values, Lanes lanes) {
#if defined(__x86_64__)
    if (kernelUsesVector(lanes)) {
        gateApplyVector<gateSigmoid>(values.data(), values.size());
        return;
    }
#endif
    for (auto& value : values) value = 1.0f / (1.0f + std::exp(-value));
}

// Chooses its path as sigmoid does; here too the two paths may differ in the last digits.
void tanh(std::span<float> values, Lanes lanes) {
#if defined(__x86_64__)
    if (kernelUsesVector(lanes)) {
        gateApplyVector<gateTanh>(values.data(), values.size());
        return;
    }
#endif
    for (auto& value : values) value = std::tanh(value);
}

}  // namespace auren::EngineKernels
