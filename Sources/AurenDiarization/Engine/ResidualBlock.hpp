#pragma once

#include <optional>
#include <string>

#include "AurenDiarization/Engine/FoldedConvolution.hpp"

namespace auren {

// One basic block of the speaker-embedding ResNet: two 3×3 convolutions with
// their batch norms (the first with the block's stride), a ReLU between them,
// the shortcut added and a ReLU after. The shortcut is a 1×1 convolution with
// its batch norm where the block changes the size or the channel count, else
// the input itself.
struct ResidualBlock {
    FoldedConvolution first;
    FoldedConvolution second;
    std::optional<FoldedConvolution> shortcut;

    // The block "<prefix>" ("embedding.resnet.layer2.0"): "<prefix>.conv1",
    // ".bn1", ".conv2", ".bn2" and, where present, ".shortcut.0" and
    // ".shortcut.1", taking `inputChannels` channels. Refused
    // (AurenError::invalidInput) where the tensors do not fit together or a
    // block that needs a shortcut has none.
    static ResidualBlock load(const DiarizationWeights& weights, const std::string& prefix, std::int64_t inputChannels,
                              int stride, EmbeddingWeightStore& store);

    std::int64_t outputChannels() const noexcept { return second.outputChannels; }
    int stride() const noexcept { return first.stride; }

    // (inputChannels, frames, bins, pieces) to (outputChannels, frames', bins', pieces),
    // its nodes named "<name>.conv1", "<name>.shortcut" and "<name>" (the
    // second convolution with the sum and ReLU).
    lm_ggml_tensor* apply(EngineGraph& graph, lm_ggml_tensor* input, const std::string& name) const;
};

}  // namespace auren
