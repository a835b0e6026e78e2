#include "AurenDiarization/Engine/FoldedConvolution.hpp"

#include <cmath>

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
    folded.kernelShape = store.shape({folded.size, folded.size, folded.inputChannels, 1});
    return folded;
}

#if AUREN_LLAMA_CPP

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context* context, lm_ggml_tensor* input) const {
    // Unfolded input: (inputChannels × size × size, frames', bins', pieces),
    // in F16 beside F16 kernels (ggml multiplies those without converting).
    const int padding = static_cast<int>(size / 2);
    const auto columnType = kernel->type == LM_GGML_TYPE_F16 ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32;
    lm_ggml_tensor* columns =
        lm_ggml_im2col(context, kernelShape, input, stride, stride, padding, padding, 1, 1, true, columnType);
    const auto frames = columns->ne[1];
    const auto bins = columns->ne[2];
    const auto pieces = columns->ne[3];
    lm_ggml_tensor* product = lm_ggml_mul_mat(
        context, kernel, lm_ggml_reshape_2d(context, columns, columns->ne[0], frames * bins * pieces));
    product = lm_ggml_add(context, product, bias);
    // (outputChannels, frames', bins', pieces) to (frames', bins', outputChannels, pieces).
    product = lm_ggml_reshape_4d(context, product, outputChannels, frames, bins, pieces);
    return lm_ggml_cont(context, lm_ggml_permute(context, product, 2, 0, 1, 3));
}

#else

lm_ggml_tensor* FoldedConvolution::apply(lm_ggml_context*, lm_ggml_tensor*) const { return nullptr; }

#endif

}  // namespace auren
