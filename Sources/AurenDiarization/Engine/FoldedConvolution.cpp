/*
 * Merges a convolution with its batch norm into one set of weights and adds the result to a
 * compute graph. `load` reads and checks the tensors, scales and reorders the kernel, and `keep`
 * has the store hold it in one of three forms: ggml tensors, Winograd kernels or panels. `apply`
 * builds graph nodes from whichever form is set; for the last two that is one custom operation,
 * whose threads run `foldedConvolve` when the graph is computed. Activations are laid out with
 * channels innermost, then frames, bins and pieces.
 */
#include "AurenDiarization/Engine/FoldedConvolution.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"
#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/OperationClaims.hpp"
#include "AurenDiarization/Engine/WinogradConvolution.hpp"
#include "AurenGgml/CustomOperation.hpp"
#include "AurenGgml/EngineGraph.hpp"

#include <ggml.h>

namespace auren {

namespace {

// PyTorch's BatchNorm2d default.
constexpr double foldedNormEpsilon = 1e-5;

// The tensor `name` of the converted weights, refused unless its extents
// (outermost first) are `shape`.
DiarizationWeights::TensorData foldedTensor(const DiarizationWeights& weights, const std::string& name,
                                            const std::vector<std::int64_t>& shape) {
    auto data = weights.tensorData(name);
    if (!data) throw AurenError::invalidInput("The converted speaker weights have no tensor " + name + ".");
    // `load` indexes the norm's values by output channel with no further check, so this exact
    // match is what keeps those reads in range.
    if (data->shape != shape) {
        throw AurenError::invalidInput("The converted speaker weights hold " + name + " in an unexpected shape.");
    }
    return std::move(*data);
}

}  // namespace

FoldedConvolution FoldedConvolution::load(const DiarizationWeights& weights, const std::string& convolution,
                                          const std::string& norm, int stride, EmbeddingWeightStore& store) {
    const std::string kernelName = convolution + ".weight";
    const auto found = weights.tensorData(kernelName);
    if (!found) throw AurenError::invalidInput("The converted speaker weights have no tensor " + kernelName + ".");
    const auto& extents = found->shape;
    // A kernel of one input channel keeps its extent of 1 (only outer ones are dropped).
    if (extents.size() != 4 || extents[2] != extents[3] || extents[2] % 2 != 1 || extents[0] < 1 || extents[1] < 1) {
        throw AurenError::invalidInput("The converted speaker weights hold " + kernelName + " in an unexpected shape.");
    }
    const std::vector<std::int64_t> perChannel = {extents[0]};
    const auto gamma = foldedTensor(weights, norm + ".weight", perChannel).values;
    const auto beta = foldedTensor(weights, norm + ".bias", perChannel).values;
    const auto mean = foldedTensor(weights, norm + ".running_mean", perChannel).values;
    const auto variance = foldedTensor(weights, norm + ".running_var", perChannel).values;

    // Each output channel's row: kernel row, then kernel column, then input
    // channel innermost (the upstream order has the input channel outermost).
    const auto inputs = static_cast<std::size_t>(extents[1]);
    const auto taps = static_cast<std::size_t>(extents[2] * extents[3]);
    const auto row = inputs * taps;
    Folded folded;
    folded.outputChannels = extents[0];
    folded.inputChannels = extents[1];
    folded.size = extents[2];
    folded.stride = stride;
    folded.storedHalf = found->type == "F16";
    folded.kernel.resize(found->values.size());
    folded.bias.resize(static_cast<std::size_t>(folded.outputChannels));
    for (std::size_t channel = 0; channel < folded.bias.size(); ++channel) {
        // A norm computes (x − mean) × scale + beta, which is linear in x, so the scale moves into
        // the kernel and the rest into the bias. With gamma 2, variance 4, mean 3 and beta 1 the
        // scale is about 1 and the bias about −2. The epsilon keeps a variance of 0 from causing a
        // division by zero.
        const double scale = gamma[channel] / std::sqrt(static_cast<double>(variance[channel]) + foldedNormEpsilon);
        for (std::size_t input = 0; input < inputs; ++input) {
            for (std::size_t tap = 0; tap < taps; ++tap) {
                // Input 2, tap 1 of a 3×3 kernel over 64 inputs moves from offset 19 to 66. With
                // channels innermost, a kernel row lines up with consecutive frames of the
                // activations and can be read as one run.
                folded.kernel[channel * row + tap * inputs + input] =
                    static_cast<float>(found->values[channel * row + input * taps + tap] * scale);
            }
        }
        folded.bias[channel] = static_cast<float>(beta[channel] - mean[channel] * scale);
    }
    // `foldedConvolve` fills one input segment per tap for blocks at the edges, so the taps must
    // fit the block's segment table.
    if (folded.size * folded.size > PanelMatrix::mostSegments) {
        throw AurenError::invalidInput("The converted speaker weights hold " + kernelName + " in an unexpected shape.");
    }
    return keep(folded, store);
}

// Sets `weight` with `bias`, or `winograd`, or `kernel`, never two of these forms: `apply` tests
// `weight` first, then `foldedConvolve` tests `winograd` and otherwise reads through `kernel`. The
// ggml form goes before the Winograd threshold and has no data until the store's `finish`.
FoldedConvolution FoldedConvolution::keep(const Folded& folded, EmbeddingWeightStore& store) {
    FoldedConvolution kept;
    kept.inputChannels = folded.inputChannels;
    kept.outputChannels = folded.outputChannels;
    kept.size = folded.size;
    kept.stride = folded.stride;
    if (store.convolutionForm() == EmbeddingWeightStore::ConvolutionForm::ggml) {
        kept.weight = store.convolutionKernel(folded.kernel, folded.size, folded.inputChannels, folded.outputChannels,
                                              folded.storedHalf);
        kept.bias = store.vector(folded.bias);
    } else if (store.keepsWinograd(folded.size, folded.stride, folded.inputChannels)) {
        kept.winograd = store.winograd(folded.kernel, folded.inputChannels, folded.outputChannels, folded.storedHalf,
                                       folded.bias);
    } else {
        kept.kernel = store.panels(folded.kernel, folded.size * folded.size * folded.inputChannels,
                                   folded.outputChannels, folded.storedHalf, folded.bias);
    }
    return kept;
}

namespace {

// The convolution as an operation of the graph: output positions in blocks
// of consecutive frames of one line (bin', piece), parts of them claimed by
// the threads, each block through every panel of output channels. A block
// whose frames' kernels lie inside the input reads `size` runs of size ×
// channels values (one per kernel row, a row outside the input reading
// zeros); one at the input's first or last frames reads size × size runs of
// the channels.
void foldedConvolve(lm_ggml_tensor* destination, const PanelMatrix::Share& share,
                    const FoldedConvolution& convolution, bool relu) {
    const lm_ggml_tensor* source = destination->src[0];
    const lm_ggml_tensor* added = destination->src[1];
    const auto* input = static_cast<const float*>(source->data);
    const auto* residual = added != nullptr ? static_cast<const float*>(added->data) : nullptr;
    auto* output = static_cast<float*>(destination->data);
    if (convolution.winograd) {
        convolution.winograd->run(input, source->ne[1], source->ne[2], source->ne[3], output, residual, relu, share);
        return;
    }
    const std::int64_t channels = source->ne[0], frames = source->ne[1], bins = source->ne[2];
    const std::int64_t outputs = destination->ne[0], outputFrames = destination->ne[1];
    const std::int64_t outputBins = destination->ne[2], lines = outputBins * destination->ne[3];
    const std::int64_t size = convolution.size, stride = convolution.stride, padding = size / 2;
    const PanelMatrix& kernel = *convolution.kernel;
    // Stands in for input outside the map. It is long enough for a whole kernel row, the longest
    // run a segment reads.
    const std::vector<float> zeros(static_cast<std::size_t>(size * channels), 0.0f);
    // Blocks stop at the end of a line: were `blockRows` 6, 50 output frames would make 9 blocks,
    // the last of 2 frames.
    const std::int64_t blocksPerLine = (outputFrames + PanelMatrix::blockRows - 1) / PanelMatrix::blockRows;
    const std::int64_t blocks = lines * blocksPerLine;
    const std::int64_t perPart = PanelMatrix::blocksPerPart(blocks, kernel.depth(), share);
    const std::int64_t parts = (blocks + perPart - 1) / perPart;
    PanelMatrix::Epilogue epilogue;
    epilogue.activation = relu ? PanelMatrix::Activation::relu : PanelMatrix::Activation::none;
    PanelMatrix::Block block;
    PanelMatrix::forShare(parts, share, [&](std::int64_t part) {
        for (std::int64_t each = part * perPart; each < std::min(blocks, (part + 1) * perPart); ++each) {
            const std::int64_t line = each / blocksPerLine;
            const std::int64_t firstFrame = (each % blocksPerLine) * PanelMatrix::blockRows;
            const std::int64_t piece = line / outputBins, outputBin = line % outputBins;
            block.rows = static_cast<int>(std::min<std::int64_t>(PanelMatrix::blockRows, outputFrames - firstFrame));
            // Tests the first frame's left edge and the last frame's right edge, so one frame
            // needing padding puts the whole block in the edge form. For size 3 and stride 1,
            // output frame 0 starts at −1 and fails.
            const bool inside = firstFrame * stride - padding >= 0 &&
                                (firstFrame + block.rows - 1) * stride - padding + size <= frames;
            // Both forms present the same values in the same order (kernel row, column, channel),
            // so one packed kernel serves both.
            block.segments = static_cast<int>(inside ? size : size * size);
            for (std::int64_t row = 0; row < size; ++row) {
                // With size 3 and stride 2, output bin 4 reads input bins 7, 8 and 9; for output
                // bin 0 the first row falls on −1 and reads zeros.
                const std::int64_t bin = outputBin * stride + row - padding;
                const bool binInside = bin >= 0 && bin < bins;
                const float* binLine = binInside ? input + (piece * bins + bin) * frames * channels : zeros.data();
                for (int index = 0; index < block.rows; ++index) {
                    const std::int64_t at = (firstFrame + index) * stride - padding;
                    if (inside) {
                        // The zeros are used without the frame offset, which would run past their
                        // end.
                        block.input[row][index] = binInside ? binLine + at * channels : zeros.data();
                        continue;
                    }
                    for (std::int64_t column = 0; column < size; ++column) {
                        const bool frameInside = at + column >= 0 && at + column < frames;
                        block.input[row * size + column][index] =
                            binInside && frameInside ? binLine + (at + column) * channels : zeros.data();
                    }
                }
            }
            // Residual and output share one position, so the residual must have exactly the
            // output's extents. No two blocks cover the same position, which lets threads write
            // their blocks without locks.
            for (int index = 0; index < block.rows; ++index) {
                const std::int64_t position = line * outputFrames + firstFrame + index;
                block.output[index] = output + position * outputs;
                block.residual[index] = residual != nullptr ? residual + position * outputs : nullptr;
            }
            kernel.multiplyBlock(block, 0, kernel.panels(), epilogue);
        }
    });
}

// The graph's operation: the convolution and its threads' counter.
struct FoldedConvolutionOperation : OperationClaims {
    // Not owned: it points at the convolution `apply` was called on, which must stay at the same
    // address until the graph has been computed.
    const FoldedConvolution* convolution = nullptr;
};

// The activation is a template argument because the custom operation takes its function as one;
// each value gives a function of its own.
template <bool relu>
void foldedConvolveOperation(lm_ggml_tensor* destination, int thread, int threads,
                             const FoldedConvolutionOperation& operation) {
    foldedConvolve(destination, operation.share(thread, threads), *operation.convolution, relu);
}

}  // namespace

// Adds nodes and computes nothing yet. The threads' counter lives in the graph's operation rather
// than in the convolution, so several graphs can use one convolution at once. A `residual` must
// have the extents of the result.
lm_ggml_tensor* FoldedConvolution::apply(EngineGraph& graph, lm_ggml_tensor* input, const std::string& name,
                                         bool relu, lm_ggml_tensor* residual) const {
    const auto padding = size / 2;
    // Integer division rounds down: size 3, stride 2 and padding 1 turn 200 frames into (200 + 2 −
    // 3) / 2 + 1 = 100, and 25 into 13. The reshape of the ggml product relies on these matching
    // what im2col yields.
    const auto frames = (input->ne[1] + 2 * padding - size) / stride + 1;
    const auto bins = (input->ne[2] + 2 * padding - size) / stride + 1;
    lm_ggml_context* context = graph.context();
    if (weight != nullptr) {
        const auto named = [&](lm_ggml_tensor* tensor, const char* suffix) {
            return lm_ggml_set_name(tensor, (name + suffix).c_str());
        };
        // (frames, bins, channels, pieces) for im2col, whose columns
        // (size × size × inputChannels, frames', bins', pieces) the kernel's
        // rows multiply: (outputChannels, frames', bins', pieces).
        lm_ggml_tensor* planes = named(lm_ggml_cont(context, lm_ggml_permute(context, input, 2, 0, 1, 3)), ".planes");
        const auto s = static_cast<int>(stride), p = static_cast<int>(padding);
        lm_ggml_tensor* columns =
            named(lm_ggml_im2col(context, weight, planes, s, s, p, p, 1, 1, true, LM_GGML_TYPE_F32), ".columns");
        const auto depth = size * size * inputChannels;
        // Kernel and columns both run frames, bins, then channels, so flattening each to `depth`
        // values pairs them tap by tap; this is why `convolutionKernel` keeps an input channel's
        // taps together.
        lm_ggml_tensor* product = named(
            lm_ggml_mul_mat(context, lm_ggml_reshape_2d(context, weight, depth, outputChannels),
                            lm_ggml_reshape_2d(context, columns, depth, columns->ne[1] * columns->ne[2] * columns->ne[3])),
            ".product");
        // The bias has one value per output channel, which is innermost here, so ggml repeats it
        // over all positions.
        lm_ggml_tensor* result = named(
            lm_ggml_add(context, lm_ggml_reshape_4d(context, product, outputChannels, frames, bins, input->ne[3]), bias),
            ".biased");
        // The residual joins before the activation, so ReLU acts on the sum.
        if (residual != nullptr) result = named(lm_ggml_add(context, result, residual), ".sum");
        if (relu) result = lm_ggml_relu(context, result);
        return lm_ggml_set_name(result, name.c_str());
    }
    lm_ggml_tensor* arguments[] = {input, residual};
    // Held by the graph because it is read when the graph runs, after this call has returned.
    auto& operation = graph.keep<FoldedConvolutionOperation>();
    operation.convolution = this;
    const CustomOperation shape{.extents = {outputChannels, frames, bins, input->ne[3]}, .sources = arguments};
    return lm_ggml_set_name(relu ? shape.add<foldedConvolveOperation<true>>(context, operation)
                                 : shape.add<foldedConvolveOperation<false>>(context, operation),
                            name.c_str());
}

}  // namespace auren
