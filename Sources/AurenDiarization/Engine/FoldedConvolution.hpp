#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct lm_ggml_tensor;

namespace auren {

class DiarizationWeights;
class EngineGraph;
class EmbeddingWeightStore;
class PanelMatrix;
class WinogradConvolution;

// A square two-dimensional convolution without bias followed by a batch norm
// in inference form, folded at load into one convolution with bias: each
// output channel's kernel scaled by gamma / sqrt(running variance + 1e-5), its
// bias beta - running mean times that scale. Padding keeps the size at stride
// 1 (half the kernel), as the upstream network's convolutions do.
struct FoldedConvolution {
    // Kernel rows of size × size × inputChannels values (kernel row over
    // bins, then kernel column over frames, then input channel innermost),
    // one per output channel, with the folded bias; or, where the weight
    // store keeps the convolution in Winograd's form, that form in its place.
    std::shared_ptr<const PanelMatrix> kernel;
    std::shared_ptr<const WinogradConvolution> winograd;
    std::int64_t inputChannels = 0;
    std::int64_t outputChannels = 0;
    std::int64_t size = 0;
    int stride = 1;

    // The convolution "<convolution>.weight" (output channels, input
    // channels, size, size) with the norm "<norm>.weight", ".bias",
    // ".running_mean" and ".running_var". A missing tensor or one of another
    // shape: AurenError::invalidInput naming it.
    static FoldedConvolution load(const DiarizationWeights& weights, const std::string& convolution,
                                  const std::string& norm, int stride, EmbeddingWeightStore& store);

    // `input` (inputChannels, frames, bins, pieces: channels innermost)
    // convolved over frames and bins alike, `residual` (of the output's
    // extents) added when given, then a ReLU when `relu`: (outputChannels,
    // frames', bins', pieces), contiguous. One operation of the graph: each
    // output position reads the input's runs of size × inputChannels values
    // in place (kernel row by kernel row; zeros outside the input), or each
    // tile of outputs its tile of inputs in Winograd's form; the threads
    // claim their parts of the work from the graph's counter for it.
    lm_ggml_tensor* apply(EngineGraph& graph, lm_ggml_tensor* input, bool relu,
                          lm_ggml_tensor* residual = nullptr) const;
};

}  // namespace auren
