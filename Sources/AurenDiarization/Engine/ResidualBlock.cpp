/*
 * Loads a residual block's convolutions from named weights and adds them to a compute graph. load
 * settles that both paths fit together, and apply relies on this when it hands the shortcut's
 * result to the second convolution to be added.
 */
#include "AurenDiarization/Engine/ResidualBlock.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"

#include <ggml.h>

namespace auren {

ResidualBlock ResidualBlock::load(const DiarizationWeights& weights, const std::string& prefix,
                                  std::int64_t inputChannels, int stride, EmbeddingWeightStore& store) {
    const auto refuse = [&] {
        return AurenError::invalidInput("The converted speaker weights hold a block " + prefix +
                                        " whose tensors do not fit together.");
    };
    ResidualBlock block;
    block.first = FoldedConvolution::load(weights, prefix + ".conv1", prefix + ".bn1", stride, store);
    block.second = FoldedConvolution::load(weights, prefix + ".conv2", prefix + ".bn2", 1, store);
    // The first convolution's output sets the channel count that the second and the shortcut must
    // match.
    const auto channels = block.first.outputChannels;
    if (block.first.inputChannels != inputChannels || block.first.size != 3 || block.second.size != 3 ||
        block.second.inputChannels != channels || block.second.outputChannels != channels) {
        throw refuse();
    }
    if (weights.tensor(prefix + ".shortcut.0.weight") != nullptr) {
        block.shortcut = FoldedConvolution::load(weights, prefix + ".shortcut.0", prefix + ".shortcut.1", stride, store);
        if (block.shortcut->inputChannels != inputChannels || block.shortcut->outputChannels != channels ||
            block.shortcut->size != 1) {
            throw refuse();
        }
    } else if (stride != 1 || inputChannels != channels) {
        // With no shortcut the input itself is added, so the block may change neither size nor
        // channels: 32 channels in and 64 out is refused here.
        throw refuse();
    }
    return block;
}

lm_ggml_tensor* ResidualBlock::apply(EngineGraph& graph, lm_ggml_tensor* input, const std::string& name) const {
    lm_ggml_tensor* inner = first.apply(graph, input, name + ".conv1", true);
    // The shortcut goes without the activation, because the ReLU belongs after the sum.
    lm_ggml_tensor* across = shortcut ? shortcut->apply(graph, input, name + ".shortcut", false) : input;
    return second.apply(graph, inner, name, true, across);
}

}  // namespace auren
