/*
 * Keeps a weight matrix repacked into panels of `panelWidth` outputs and multiplies rows of input
 * by it. The constructor lays out all the panels and then the bias in one aligned buffer, and
 * `runBlock` finds both again by the same arithmetic, so the two must change together.
 * `multiplyRows` cuts its rows into parts, shares these out among the threads and sends each block
 * of rows through every panel. The multiplying itself is done by EngineKernels.
 */
#include "AurenDiarization/Engine/PanelMatrix.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

constexpr std::int64_t panelColumns = PanelMatrix::panelWidth;

// Inputs of one part of a product's rows: a part's rows stay in the
// processor's second-level cache while every panel passes over them.
constexpr std::int64_t panelPartBytes = 64 * 1024;

}  // namespace

// The buffer comes from `aligned_alloc`, so it must go back through `free`, not `delete`.
void PanelMatrix::AlignedFree::operator()(float* pointer) const noexcept { std::free(pointer); }

PanelMatrix::PanelMatrix(std::span<const float> weights, std::int64_t depth, std::int64_t outputs,
                         std::span<const float> bias)
    : depth_(depth), outputs_(outputs) {
    if (depth < 1 || outputs < 1 || static_cast<std::int64_t>(weights.size()) != depth * outputs ||
        (!bias.empty() && static_cast<std::int64_t>(bias.size()) != outputs)) {
        throw AurenError::invalidInput("The speaker engine was given a weight matrix of the wrong size.");
    }
    panels_ = (outputs + panelColumns - 1) / panelColumns;
    // The one added to `depth` is the bias: a value per column of every panel.
    const auto count = static_cast<std::size_t>(panels_ * panelColumns * (depth + 1));
    // `aligned_alloc` wants a size that is a multiple of the alignment: 100 floats are 400 bytes
    // and become 448.
    const std::size_t bytes = (count * sizeof(float) + 63) / 64 * 64;
    values_.reset(static_cast<float*>(std::aligned_alloc(64, bytes)));
    if (!values_) throw std::bad_alloc();
    // The zeros remain in the unused columns of the last panel and, when no bias is given, in the
    // whole bias row.
    std::fill(values_.get(), values_.get() + count, 0.0f);
    for (std::int64_t output = 0; output < outputs; ++output) {
        // Points at the output's column in its panel. Successive weights of one output then lie
        // `panelColumns` apart, so the weights that all of a panel's outputs apply to the same
        // input value are side by side.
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
    runBlock(block, firstPanel, lastPanel, epilogue, kernel);
}

void PanelMatrix::runBlock(const Block& block, std::int64_t firstPanel, std::int64_t lastPanel,
                           const Epilogue& epilogue, VectorKernel kernel) const {
    EngineKernels::PanelOptions options;
    options.arithmetic = EngineKernels::Arithmetic::fused;
    options.lanes = engineLanes(kernel);
    options.epilogue = epilogue;
    EngineKernels::Panel panel;
    panel.depth = depth_;
    for (std::int64_t index = firstPanel; index < lastPanel; ++index) {
        panel.values = values_.get() + index * depth_ * panelColumns;
        panel.bias = values_.get() + panels_ * panelColumns * depth_ + index * panelColumns;
        // The last panel may be only partly used; the kernel is told how many columns are real
        // outputs.
        panel.columns = static_cast<int>(std::min<std::int64_t>(panelColumns, outputs_ - index * panelColumns));
        options.offset = index * panelColumns;
        EngineKernels::multiplyPanel(block, panel, options);
    }
}

std::int64_t PanelMatrix::blocksPerPart(std::int64_t blocks, std::int64_t depth, const Share& share) noexcept {
    // The bytes of input floats in one block decide how many blocks fit a part. If a block takes
    // 8192 bytes, 65536 / 8192 = 8 blocks fit; a block larger than the limit still makes a part of
    // one.
    const std::int64_t cached = std::max<std::int64_t>(1, panelPartBytes / (blockRows * depth * 4));
    // Parts are cut finer when threads claim them from a counter. With 4 threads and claims the
    // aim is 32 parts, so 100 blocks give at most (100 + 31) / 32 = 4 blocks a part.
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
    Block block;
    forShare(parts, share, [&](std::int64_t part) {
        // The last part may reach past the rows and is cut off there, so its final block can have
        // fewer than `blockRows` rows.
        const std::int64_t endRow = std::min(rows, (part + 1) * perPart * blockRows);
        for (std::int64_t row = part * perPart * blockRows; row < endRow; row += blockRows) {
            // The block is reused from turn to turn, so pointers beyond `block.rows` may be left
            // over from an earlier one and must not be followed.
            block.rows = static_cast<int>(std::min<std::int64_t>(blockRows, endRow - row));
            for (int each = 0; each < block.rows; ++each) {
                block.input[0][each] = input.at(row + each);
                block.output[each] = output.at(row + each);
                block.residual[each] = residual != nullptr ? residual->at(row + each) : nullptr;
            }
            runBlock(block, 0, panels_, epilogue, kernel);
        }
    });
}

}  // namespace auren
