#include "AurenDiarization/Engine/FoldedConvolution.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"

#if AUREN_LLAMA_CPP
#include <ggml-cpu.h>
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

    // Each output channel's row: kernel row, then kernel column, then input
    // channel innermost (the upstream order has the input channel outermost).
    const auto inputs = static_cast<std::size_t>(folded.inputChannels);
    const auto taps = static_cast<std::size_t>(folded.size * folded.size);
    const auto row = inputs * taps;
    std::vector<float> kernel(found->values.size());
    std::vector<float> bias(static_cast<std::size_t>(folded.outputChannels));
    for (std::size_t channel = 0; channel < bias.size(); ++channel) {
        const double scale = gamma[channel] / std::sqrt(static_cast<double>(variance[channel]) + foldedNormEpsilon);
        for (std::size_t input = 0; input < inputs; ++input) {
            for (std::size_t tap = 0; tap < taps; ++tap) {
                kernel[channel * row + tap * inputs + input] =
                    static_cast<float>(found->values[channel * row + input * taps + tap] * scale);
            }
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
// every output position (frame', bin', piece), size × size runs of the input's
// channels (kernel row, then kernel column; zeros outside the input), F16 or
// F32 as the destination is. Each thread writes whole lines of positions.
void foldedUnfold(lm_ggml_tensor* destination, int thread, int threads, void* userdata) {
    const auto& convolution = *static_cast<const FoldedConvolution*>(userdata);
    const lm_ggml_tensor* source = destination->src[0];
    const auto* input = static_cast<const float*>(source->data);
    const std::int64_t channels = source->ne[0], frames = source->ne[1], bins = source->ne[2];
    const std::int64_t width = destination->ne[0], outputFrames = destination->ne[1];
    const std::int64_t outputBins = destination->ne[2], lines = outputBins * destination->ne[3];
    const std::int64_t size = convolution.size, stride = convolution.stride, padding = size / 2;
    const bool half = destination->type == LM_GGML_TYPE_F16;
    const std::size_t element = half ? sizeof(lm_ggml_fp16_t) : sizeof(float);
    auto* output = static_cast<char*>(destination->data);
    for (std::int64_t line = lines * thread / threads; line < lines * (thread + 1) / threads; ++line) {
        const std::int64_t piece = line / outputBins, outputBin = line % outputBins;
        char* out = output + static_cast<std::size_t>(line * outputFrames * width) * element;
        for (std::int64_t frame = 0; frame < outputFrames; ++frame) {
            for (std::int64_t row = 0; row < size; ++row) {
                const std::int64_t bin = outputBin * stride + row - padding;
                for (std::int64_t column = 0; column < size; ++column) {
                    const std::int64_t at = frame * stride + column - padding;
                    const auto bytes = static_cast<std::size_t>(channels) * element;
                    if (bin < 0 || bin >= bins || at < 0 || at >= frames) {
                        std::memset(out, 0, bytes);
                    } else {
                        const float* values = input + ((piece * bins + bin) * frames + at) * channels;
                        if (half) {
                            lm_ggml_cpu_fp32_to_fp16(values, reinterpret_cast<lm_ggml_fp16_t*>(out), channels);
                        } else {
                            std::memcpy(out, values, bytes);
                        }
                    }
                    out += bytes;
                }
            }
        }
    }
}

}  // namespace

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context* context, lm_ggml_tensor* input) const {
    // Unfolded input: (size × size × inputChannels, frames', bins', pieces),
    // in F16 beside F16 kernels (ggml multiplies those without converting).
    const auto padding = size / 2;
    const auto frames = (input->ne[1] + 2 * padding - size) / stride + 1;
    const auto bins = (input->ne[2] + 2 * padding - size) / stride + 1;
    const auto pieces = input->ne[3];
    const auto columnType = kernel->type == LM_GGML_TYPE_F16 ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32;
    lm_ggml_tensor* arguments[] = {input};
    lm_ggml_tensor* columns = lm_ggml_custom_4d(context, columnType, inputChannels * size * size, frames, bins, pieces,
                                                arguments, 1, foldedUnfold, LM_GGML_N_TASKS_MAX,
                                                const_cast<FoldedConvolution*>(this));
    lm_ggml_tensor* flat = lm_ggml_reshape_2d(context, columns, columns->ne[0], frames * bins * pieces);
    lm_ggml_tensor* product = lm_ggml_add(context, lm_ggml_mul_mat(context, kernel, flat), bias);
    return lm_ggml_reshape_4d(context, product, outputChannels, frames, bins, pieces);
}

#else

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context*, lm_ggml_tensor*) const { return nullptr; }

#endif

}  // namespace auren
