#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

// A matrix of weights laid out for products with many rows of inputs: the
// `outputs` rows of `depth` weights each (the row-major matrix a linear layer
// or a convolution's kernel holds) turned into panels of `panelWidth`
// outputs, each panel its depths one after the other with the panel's
// outputs innermost (zeros past the last output), in F32, plus a bias per
// output (zeros when none is given).
//
// A product takes blocks of up to `blockRows` input rows at once and keeps
// their sums in registers over the whole depth: each weight read serves
// every row of the block, each input value every output of the panel. An
// input row is given as `segments` runs of `depth / segments` values (a
// convolution's kernel rows, each reading a run of the input), each run
// anywhere in memory. The sums are F32, each output's over the depth in
// order (fused multiply-adds of eight lanes where the processor has AVX2 and
// FMA), so a row's outputs do not depend on the rows beside it.
class PanelMatrix {
public:
    static constexpr int panelWidth = EngineKernels::panelWidth;
    static constexpr int blockRows = EngineKernels::tileRows;
    static constexpr int mostSegments = EngineKernels::mostSegments;

    using Activation = EngineKernels::Activation;

    // What each output becomes: sum (+ start) + bias (+ residual), then the
    // activation (leaky: x for x > 0, else slope · x).
    using Epilogue = EngineKernels::Epilogue;

    // One block's rows: row i's segment s starts at `input[s][i]`; the sum
    // starts from `start[i]` (the row's outputs there, the first output
    // first) or zero when null; the row's outputs of `residual[i]` are added
    // when not null; the outputs go to `output[i]` (only the outputs that
    // exist are written).
    using Block = EngineKernels::PanelTile;

    // Rows of a dense product: row r at base + (r / groupRows) · groupStride
    // + (r % groupRows) · stride (floats; base + r · stride when groupRows is
    // 0), so rows may overlap (a sliding window) and come in groups (one per
    // window or piece).
    template <typename Value>
    struct RowsOf {
        Value* base = nullptr;
        std::int64_t stride = 0;
        std::int64_t groupRows = 0;
        std::int64_t groupStride = 0;
        Value* at(std::int64_t row) const noexcept {
            if (groupRows <= 0) return base + row * stride;
            return base + (row / groupRows) * groupStride + (row % groupRows) * stride;
        }
    };
    using Rows = RowsOf<const float>;
    using MutableRows = RowsOf<float>;

    // Which share of a computation's work a call computes: thread `thread`
    // of `threads` takes its fixed share, or, when `claims` is given (one
    // counter from zero for all the threads of one computation), parts of
    // the work one after another as it comes free, so that a thread held up
    // elsewhere leaves its share to the others.
    struct Share {
        int thread = 0;
        int threads = 1;
        std::atomic<std::int64_t>* claims = nullptr;
    };

    PanelMatrix() = default;
    // `weights`: `outputs` rows of `depth` values, row after row; `bias`:
    // none or one value per output. Refuses (AurenError::invalidInput) sizes
    // that do not fit.
    PanelMatrix(std::span<const float> weights, std::int64_t depth, std::int64_t outputs,
                std::span<const float> bias = {});

    std::int64_t depth() const noexcept { return depth_; }
    std::int64_t outputs() const noexcept { return outputs_; }
    std::int64_t panels() const noexcept { return panels_; }
    // Bytes the panels and the bias take.
    std::size_t bytes() const noexcept;

    // One block of rows through the panels from `firstPanel` to before
    // `lastPanel`: each row's segments must together be `depth()` values.
    void multiplyBlock(const Block& block, std::int64_t firstPanel, std::int64_t lastPanel, const Epilogue& epilogue,
                       VectorKernel kernel = VectorKernel::best) const;

    // output row r = activation(input row r · weightsᵀ + bias (+ residual row
    // r)) for r below `rows`, each input row `depth()` values: parts of the
    // rows, each block of a part through every panel, `share` of them.
    void multiplyRows(const Rows& input, std::int64_t rows, const MutableRows& output, const Epilogue& epilogue,
                      const Share& share, const Rows* residual = nullptr,
                      VectorKernel kernel = VectorKernel::best) const;

    // Parts of `blocks` blocks of rows `depth` values each: a part's inputs
    // stay in the processor's second-level cache while every panel passes
    // over them, and there are enough parts to share among `threads` (more
    // where they are claimed).
    static std::int64_t blocksPerPart(std::int64_t blocks, std::int64_t depth, const Share& share) noexcept;

    // Calls `part(index)` for this share's parts of `parts`: claimed one by
    // one, or a fixed range of them.
    template <typename Part>
    static void forShare(std::int64_t parts, const Share& share, Part&& part) {
        if (share.claims != nullptr) {
            for (std::int64_t index = share.claims->fetch_add(1, std::memory_order_relaxed); index < parts;
                 index = share.claims->fetch_add(1, std::memory_order_relaxed)) {
                part(index);
            }
            return;
        }
        const std::int64_t end = parts * (share.thread + 1) / share.threads;
        for (std::int64_t index = parts * share.thread / share.threads; index < end; ++index) part(index);
    }

private:
    void runBlock(const Block& block, std::int64_t firstPanel, std::int64_t lastPanel, const Epilogue& epilogue,
                  VectorKernel kernel) const;

    struct AlignedFree {
        void operator()(float* pointer) const noexcept;
    };

    std::int64_t depth_ = 0;
    std::int64_t outputs_ = 0;
    std::int64_t panels_ = 0;
    // Panels, then the bias padded to whole panels.
    std::unique_ptr<float[], AlignedFree> values_;
};

}  // namespace auren
