#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Or, where the weight store keeps the convolutions in ggml's form, the
    // kernel as ggml's conv_2d takes it ([size, size, inputChannels,
    // outputChannels], F32) and the bias ([outputChannels]).
    lm_ggml_tensor* weight = nullptr;
    lm_ggml_tensor* bias = nullptr;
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

    // A convolution with its norm folded in, as `kernel` describes its rows.
    struct Folded {
        std::vector<float> kernel;
        std::vector<float> bias;
        std::int64_t inputChannels = 0;
        std::int64_t outputChannels = 0;
        std::int64_t size = 3;
        int stride = 1;
        // The converted file held the kernel as F16.
        bool storedHalf = false;
    };
    // `folded` kept in `store` in the form and precision it chooses.
    static FoldedConvolution keep(const Folded& folded, EmbeddingWeightStore& store);

    // `input` (inputChannels, frames, bins, pieces: channels innermost)
    // convolved over frames and bins alike, `residual` (of the output's
    // extents) added when given, then a ReLU when `relu`: (outputChannels,
    // frames', bins', pieces), contiguous. One operation of the graph: each
    // output position reads the input's runs of size × inputChannels values
    // in place (kernel row by kernel row; zeros outside the input), or each
    // tile of outputs its tile of inputs in Winograd's form; the threads
    // claim their parts of the work from the graph's counter for it. Or, in
    // ggml's form, ggml's own operations: the input with frames innermost
    // ("<name>.planes"), im2col ("<name>.columns"), mul_mat
    // ("<name>.product"), the bias, the residual and the ReLU added
    // ("<name>.biased", "<name>.sum"). The result is named `name`.
    //
    // The network runs the custom operation: Bench/AurenDiarization/
    // EmbeddingNodeBench.cpp, one 10 s piece (998 frames of 80 bins) on two
    // threads, F16-rounded kernels (the published model's), medians of five
    // interleaved rounds, custom against ggml's (im2col and mul_mat in F32;
    // W: the custom one in Winograd's form):
    //   conv1                  3×3  1 → 32,  998 × 80    1.87 ms against 18.7 ms
    //   layer1 conv1        W  3×3 32 → 32,  998 × 80    9.63 ms against 140 ms
    //   layer1 conv2 + sum  W  3×3 32 → 32,  998 × 80    12.7 ms against 149 ms
    //   layer2.0 conv1         3×3 32 → 64 stride 2      7.48 ms against 55.5 ms
    //   layer2.0 shortcut      1×1 32 → 64 stride 2      3.59 ms against 17.9 ms
    //   layer2 conv2 + sum  W  3×3 64 → 64,  499 × 40    7.46 ms against 86.4 ms
    //   layer3.0 conv1         3×3 64 → 128 stride 2     5.58 ms against 20.7 ms
    //   layer3.0 shortcut      1×1 64 → 128 stride 2     1.55 ms against 9.72 ms
    //   layer3 conv2 + sum  W  3×3 128 → 128, 250 × 20   4.47 ms against 32.1 ms
    //   layer4.0 conv1         3×3 128 → 256 stride 2    4.70 ms against 15.4 ms
    //   layer4.0 shortcut      1×1 128 → 256 stride 2    1.00 ms against 5.55 ms
    //   layer4 conv2 + sum  W  3×3 256 → 256, 125 × 10   5.50 ms against 28.0 ms
    lm_ggml_tensor* apply(EngineGraph& graph, lm_ggml_tensor* input, const std::string& name, bool relu,
                          lm_ggml_tensor* residual = nullptr) const;
};

}  // namespace auren
