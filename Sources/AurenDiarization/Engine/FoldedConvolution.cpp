#include "AurenDiarization/Engine/FoldedConvolution.hpp"

#include <cmath>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"

#if AUREN_LLAMA_CPP
#include <ggml.h>
#endif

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
    FoldedConvolution folded;
    folded.outputChannels = extents[0];
    folded.inputChannels = extents[1];
    folded.size = extents[2];
    folded.stride = stride;
    const std::vector<std::int64_t> perChannel = {folded.outputChannels};
    const auto gamma = foldedTensor(weights, norm + ".weight", perChannel).values;
    const auto beta = foldedTensor(weights, norm + ".bias", perChannel).values;
    const auto mean = foldedTensor(weights, norm + ".running_mean", perChannel).values;
    const auto variance = foldedTensor(weights, norm + ".running_var", perChannel).values;

    const auto row = static_cast<std::size_t>(folded.inputChannels * folded.size * folded.size);
    std::vector<float> kernel = found->values;
    std::vector<float> bias(static_cast<std::size_t>(folded.outputChannels));
    for (std::size_t channel = 0; channel < bias.size(); ++channel) {
        const double scale = gamma[channel] / std::sqrt(static_cast<double>(variance[channel]) + foldedNormEpsilon);
        for (std::size_t index = channel * row; index < (channel + 1) * row; ++index) {
            kernel[index] = static_cast<float>(kernel[index] * scale);
        }
        bias[channel] = static_cast<float>(beta[channel] - mean[channel] * scale);
    }
    folded.kernel = store.matrix(std::move(kernel), static_cast<std::int64_t>(row), folded.outputChannels,
                                 found->type == "F16");
    folded.bias = store.vector(std::move(bias));
    return folded;
}

#if AUREN_LLAMA_CPP

namespace {

// The unfolding of a convolution's input, an operation of the graph: for
// every output position (frame', bin', piece), inputChannels × size × size
// values (channel, then kernel row, then kernel column; zero outside the
// input). Each thread writes whole runs of positions along the frames, one
// position's values after another, reading the few input rows they come from.
void foldedUnfold(lm_ggml_tensor* destination, int thread, int threads, void* userdata) {
    const auto& convolution = *static_cast<const FoldedConvolution*>(userdata);
    const lm_ggml_tensor* source = destination->src[0];
    const auto* input = static_cast<const float*>(source->data);
    const std::int64_t frames = source->ne[0], bins = source->ne[1], channels = source->ne[2];
    const std::int64_t width = destination->ne[0], outputFrames = destination->ne[1];
    const std::int64_t outputBins = destination->ne[2], lines = outputBins * destination->ne[3];
    const std::int64_t size = convolution.size, stride = convolution.stride, padding = size / 2;
    const bool half = destination->type == LM_GGML_TYPE_F16;
    std::vector<float> run(half ? static_cast<std::size_t>(width * outputFrames) : 0);
    for (std::int64_t line = lines * thread / threads; line < lines * (thread + 1) / threads; ++line) {
        const std::int64_t piece = line / outputBins, outputBin = line % outputBins;
        float* out = half ? run.data() : static_cast<float*>(destination->data) + line * outputFrames * width;
        for (std::int64_t frame = 0; frame < outputFrames; ++frame) {
            const std::int64_t first = frame * stride - padding;
            const bool inside = first >= 0 && first + size <= frames;
            for (std::int64_t channel = 0; channel < channels; ++channel) {
                for (std::int64_t row = 0; row < size; ++row) {
                    const std::int64_t bin = outputBin * stride + row - padding;
                    if (bin < 0 || bin >= bins) {
                        for (std::int64_t column = 0; column < size; ++column) *out++ = 0.0f;
                        continue;
                    }
                    const float* values = input + ((piece * channels + channel) * bins + bin) * frames + first;
                    for (std::int64_t column = 0; column < size; ++column) {
                        *out++ = inside || (first + column >= 0 && first + column < frames) ? values[column] : 0.0f;
                    }
                }
            }
        }
        if (half) {
            lm_ggml_fp32_to_fp16_row(run.data(), static_cast<lm_ggml_fp16_t*>(destination->data) + line * outputFrames * width,
                                     outputFrames * width);
        }
    }
}

}  // namespace

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context* context, lm_ggml_tensor* input) const {
    // Unfolded input: (inputChannels × size × size, frames', bins', pieces),
    // in F16 beside F16 kernels (ggml multiplies those without converting).
    const auto padding = size / 2;
    const auto frames = (input->ne[0] + 2 * padding - size) / stride + 1;
    const auto bins = (input->ne[1] + 2 * padding - size) / stride + 1;
    const auto pieces = input->ne[3];
    const auto columnType = kernel->type == LM_GGML_TYPE_F16 ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32;
    lm_ggml_tensor* arguments[] = {input};
    lm_ggml_tensor* columns = lm_ggml_custom_4d(context, columnType, inputChannels * size * size, frames, bins, pieces,
                                                arguments, 1, foldedUnfold, LM_GGML_N_TASKS_MAX,
                                                const_cast<FoldedConvolution*>(this));
    const auto positions = frames * bins * pieces;
    lm_ggml_tensor* flat = lm_ggml_reshape_2d(context, columns, columns->ne[0], positions);
    if (lm_ggml_is_quantized(kernel->type)) {
        // ggml multiplies quantized weights only as the first operand:
        // (outputChannels, positions), then each channel's plane gathered.
        lm_ggml_tensor* product = lm_ggml_add(context, lm_ggml_mul_mat(context, kernel, flat), bias);
        product = lm_ggml_reshape_4d(context, product, outputChannels, frames, bins, pieces);
        return lm_ggml_cont(context, lm_ggml_permute(context, product, 2, 0, 1, 3));
    }
    // (positions, outputChannels): each channel's plane already in place for one piece.
    lm_ggml_tensor* product = lm_ggml_mul_mat(context, flat, kernel);
    if (pieces == 1) {
        product = lm_ggml_reshape_4d(context, product, frames, bins, outputChannels, 1);
    } else {
        product = lm_ggml_reshape_4d(context, product, frames, bins, pieces, outputChannels);
        product = lm_ggml_cont(context, lm_ggml_permute(context, product, 0, 1, 3, 2));
    }
    return lm_ggml_add(context, product, lm_ggml_reshape_4d(context, bias, 1, 1, outputChannels, 1));
}

#else

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context*, lm_ggml_tensor*) const { return nullptr; }

#endif

}  // namespace auren
