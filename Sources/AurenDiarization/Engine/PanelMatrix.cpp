#include "AurenDiarization/Engine/PanelMatrix.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AurenCore/Base/AurenError.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace auren {

namespace {

constexpr std::int64_t panelColumns = PanelMatrix::panelWidth;

// Inputs of one part of a product's rows: a part's rows stay in the
// processor's second-level cache while every panel passes over them.
constexpr std::int64_t panelPartBytes = 64 * 1024;

float panelActivate(float value, const PanelMatrix::Epilogue& epilogue) {
    switch (epilogue.activation) {
        case PanelMatrix::Activation::none: return value;
        case PanelMatrix::Activation::relu: return value > 0 ? value : 0.0f;
        case PanelMatrix::Activation::leaky: return value > 0 ? value : epilogue.slope * value;
    }
    return value;
}

// The kernels' blocks: `offset` added to each row's start, residual and
// output (the panel's first output), so one block serves every panel.
void panelKernelPortable(const PanelMatrix::Block& block, std::int64_t offset, std::int64_t segmentDepth,
                         const float* panel, const float* bias, int columns, const PanelMatrix::Epilogue& epilogue) {
    for (int row = 0; row < block.rows; ++row) {
        float sums[panelColumns];
        for (int column = 0; column < panelColumns; ++column) {
            sums[column] = block.start[row] != nullptr && column < columns ? block.start[row][offset + column] : 0.0f;
        }
        const float* weights = panel;
        for (int segment = 0; segment < block.segments; ++segment) {
            const float* input = block.input[segment][row];
            for (std::int64_t k = 0; k < segmentDepth; ++k) {
                const float value = input[k];
                for (int column = 0; column < panelColumns; ++column) sums[column] += value * weights[column];
                weights += panelColumns;
            }
        }
        for (int column = 0; column < columns; ++column) {
            float value = sums[column] + bias[column];
            if (block.residual[row] != nullptr) value += block.residual[row][offset + column];
            block.output[row][offset + column] = panelActivate(value, epilogue);
        }
    }
}

#if defined(__x86_64__)

__attribute__((target("avx2,fma"))) inline void panelLoad(const float* from, int columns, __m256& low, __m256& high) {
    if (columns == panelColumns) {
        low = _mm256_loadu_ps(from);
        high = _mm256_loadu_ps(from + 8);
        return;
    }
    alignas(32) float padded[panelColumns] = {};
    std::memcpy(padded, from, static_cast<std::size_t>(columns) * sizeof(float));
    low = _mm256_load_ps(padded);
    high = _mm256_load_ps(padded + 8);
}

__attribute__((target("avx2,fma"))) inline void panelStore(float* to, int columns, __m256 low, __m256 high) {
    if (columns == panelColumns) {
        _mm256_storeu_ps(to, low);
        _mm256_storeu_ps(to + 8, high);
        return;
    }
    alignas(32) float padded[panelColumns];
    _mm256_store_ps(padded, low);
    _mm256_store_ps(padded + 8, high);
    std::memcpy(to, padded, static_cast<std::size_t>(columns) * sizeof(float));
}

__attribute__((target("avx2,fma"))) inline __m256 panelActivateVector(__m256 value,
                                                                      const PanelMatrix::Epilogue& epilogue) {
    switch (epilogue.activation) {
        case PanelMatrix::Activation::none: return value;
        case PanelMatrix::Activation::relu: return _mm256_max_ps(value, _mm256_setzero_ps());
        case PanelMatrix::Activation::leaky: {
            const __m256 positive = _mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_GT_OQ);
            return _mm256_blendv_ps(_mm256_mul_ps(value, _mm256_set1_ps(epilogue.slope)), value, positive);
        }
    }
    return value;
}

// R rows by the panel's 16 outputs: 2R sums of eight lanes in registers.
template <int R>
__attribute__((target("avx2,fma"))) void panelKernelAvx2(const PanelMatrix::Block& block, std::int64_t offset,
                                                         std::int64_t segmentDepth, const float* panel,
                                                         const float* bias, int columns,
                                                         const PanelMatrix::Epilogue& epilogue) {
    __m256 low[R];
    __m256 high[R];
#pragma GCC unroll 6
    for (int row = 0; row < R; ++row) {
        if (block.start[row] != nullptr) {
            panelLoad(block.start[row] + offset, columns, low[row], high[row]);
        } else {
            low[row] = _mm256_setzero_ps();
            high[row] = _mm256_setzero_ps();
        }
    }
    const float* weights = panel;
    for (int segment = 0; segment < block.segments; ++segment) {
        const float* input[R];
#pragma GCC unroll 6
        for (int row = 0; row < R; ++row) input[row] = block.input[segment][row];
        for (std::int64_t k = 0; k < segmentDepth; ++k) {
            const __m256 first = _mm256_load_ps(weights);
            const __m256 second = _mm256_load_ps(weights + 8);
            weights += panelColumns;
#pragma GCC unroll 6
            for (int row = 0; row < R; ++row) {
                const __m256 value = _mm256_broadcast_ss(input[row] + k);
                low[row] = _mm256_fmadd_ps(value, first, low[row]);
                high[row] = _mm256_fmadd_ps(value, second, high[row]);
            }
        }
    }
    const __m256 biasLow = _mm256_load_ps(bias);
    const __m256 biasHigh = _mm256_load_ps(bias + 8);
#pragma GCC unroll 6
    for (int row = 0; row < R; ++row) {
        __m256 first = _mm256_add_ps(low[row], biasLow);
        __m256 second = _mm256_add_ps(high[row], biasHigh);
        if (block.residual[row] != nullptr) {
            __m256 residualLow, residualHigh;
            panelLoad(block.residual[row] + offset, columns, residualLow, residualHigh);
            first = _mm256_add_ps(first, residualLow);
            second = _mm256_add_ps(second, residualHigh);
        }
        panelStore(block.output[row] + offset, columns, panelActivateVector(first, epilogue),
                   panelActivateVector(second, epilogue));
    }
}

using PanelKernel = void (*)(const PanelMatrix::Block&, std::int64_t, std::int64_t, const float*, const float*, int,
                             const PanelMatrix::Epilogue&);

// The AVX2 kernel of blocks of `rows` rows.
PanelKernel panelKernelVector(int rows) {
    switch (rows) {
        case 1: return panelKernelAvx2<1>;
        case 2: return panelKernelAvx2<2>;
        case 3: return panelKernelAvx2<3>;
        case 4: return panelKernelAvx2<4>;
        case 5: return panelKernelAvx2<5>;
        default: return panelKernelAvx2<6>;
    }
}

#endif

}  // namespace

void PanelMatrix::AlignedFree::operator()(float* pointer) const noexcept { std::free(pointer); }

PanelMatrix::PanelMatrix(std::span<const float> weights, std::int64_t depth, std::int64_t outputs,
                         std::span<const float> bias)
    : depth_(depth), outputs_(outputs) {
    if (depth < 1 || outputs < 1 || static_cast<std::int64_t>(weights.size()) != depth * outputs ||
        (!bias.empty() && static_cast<std::int64_t>(bias.size()) != outputs)) {
        throw AurenError::invalidInput("The speaker engine was given a weight matrix of the wrong size.");
    }
    panels_ = (outputs + panelColumns - 1) / panelColumns;
    const auto count = static_cast<std::size_t>(panels_ * panelColumns * (depth + 1));
    const std::size_t bytes = (count * sizeof(float) + 63) / 64 * 64;
    values_.reset(static_cast<float*>(std::aligned_alloc(64, bytes)));
    if (!values_) throw std::bad_alloc();
    std::fill(values_.get(), values_.get() + count, 0.0f);
    for (std::int64_t output = 0; output < outputs; ++output) {
        float* panel = values_.get() + (output / panelColumns) * depth * panelColumns + output % panelColumns;
        const float* row = weights.data() + output * depth;
        for (std::int64_t k = 0; k < depth; ++k) panel[k * panelColumns] = row[k];
    }
    float* padded = values_.get() + panels_ * panelColumns * depth;
    std::copy(bias.begin(), bias.end(), padded);
}

std::size_t PanelMatrix::bytes() const noexcept {
    return static_cast<std::size_t>(panels_ * panelColumns * (depth_ + 1)) * sizeof(float);
}

void PanelMatrix::multiplyBlock(const Block& block, std::int64_t firstPanel, std::int64_t lastPanel,
                                const Epilogue& epilogue, VectorKernel kernel) const {
    runBlock(block, firstPanel, lastPanel, epilogue, vectorKernelUsesAvx2(kernel));
}

void PanelMatrix::runBlock(const Block& block, std::int64_t firstPanel, std::int64_t lastPanel,
                           const Epilogue& epilogue, bool avx2) const {
    const std::int64_t segmentDepth = depth_ / block.segments;
#if defined(__x86_64__)
    const PanelKernel vector = avx2 ? panelKernelVector(block.rows) : nullptr;
#else
    (void)avx2;
#endif
    for (std::int64_t panel = firstPanel; panel < lastPanel; ++panel) {
        const float* weights = values_.get() + panel * depth_ * panelColumns;
        const float* bias = values_.get() + panels_ * panelColumns * depth_ + panel * panelColumns;
        const int columns = static_cast<int>(std::min<std::int64_t>(panelColumns, outputs_ - panel * panelColumns));
#if defined(__x86_64__)
        if (vector != nullptr) {
            vector(block, panel * panelColumns, segmentDepth, weights, bias, columns, epilogue);
            continue;
        }
#endif
        panelKernelPortable(block, panel * panelColumns, segmentDepth, weights, bias, columns, epilogue);
    }
}

std::int64_t PanelMatrix::blocksPerPart(std::int64_t blocks, std::int64_t depth, const Share& share) noexcept {
    const std::int64_t cached = std::max<std::int64_t>(1, panelPartBytes / (blockRows * depth * 4));
    const std::int64_t parts = (share.claims != nullptr ? 8 : 4) * std::max(1, share.threads);
    return std::max<std::int64_t>(1, std::min(cached, (blocks + parts - 1) / parts));
}

void PanelMatrix::multiplyRows(const Rows& input, std::int64_t rows, const MutableRows& output,
                               const Epilogue& epilogue, const Share& share, const Rows* residual,
                               VectorKernel kernel) const {
    if (rows <= 0 || share.threads < 1) return;
    const std::int64_t blocks = (rows + blockRows - 1) / blockRows;
    const std::int64_t perPart = blocksPerPart(blocks, depth_, share);
    const std::int64_t parts = (blocks + perPart - 1) / perPart;
    const bool avx2 = vectorKernelUsesAvx2(kernel);
    Block block;
    forShare(parts, share, [&](std::int64_t part) {
        const std::int64_t endRow = std::min(rows, (part + 1) * perPart * blockRows);
        for (std::int64_t row = part * perPart * blockRows; row < endRow; row += blockRows) {
            block.rows = static_cast<int>(std::min<std::int64_t>(blockRows, endRow - row));
            for (int each = 0; each < block.rows; ++each) {
                block.input[0][each] = input.at(row + each);
                block.output[each] = output.at(row + each);
                block.residual[each] = residual != nullptr ? residual->at(row + each) : nullptr;
            }
            runBlock(block, 0, panels_, epilogue, avx2);
        }
    });
}

}  // namespace auren
