#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenPocket/Engine/FlowLayerCache.hpp"
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "AurenPocket/Engine/PocketMatrices.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

class PocketWeights;

// The audio decoder, read from the weights under `prefix` ("mimi."), run one
// latent frame at a time: the latent's projection (quantizer.output_proj, a
// 1x1 convolution), the learnt upsampling (upsample.convtr.convtr, a
// transposed convolution of stride kernel / 2, one group a channel when its
// weight has one output a group), the decoder transformer's layers
// (decoder_transformer.transformer.layers.<n>, causal with an attention
// window, over the upsampled frames as rows), then the decoder's layers
// decoder.model.<n> in order: a causal convolution (conv.conv), a transposed
// convolution of stride kernel / 2 (convtr.convtr), a residual block
// (block.1 and block.3 after ELUs, added to its input), or, where an index
// has no weights, an ELU. Each frame is one ggml graph over frames as rows
// (a convolution is a product a tap over the rows it sees, a transposed one a
// product whose halves overlap the next frame's); every stage keeps its
// streaming state between frames (a convolution's last input rows, a
// transposed convolution's overlapping half, the transformer's keys and
// values), so frames decoded one by one join without seams. A copy shares
// the weights and carries on from the state it was copied in (copy a decoder
// that has decoded nothing to start a new stream).
class MimiDecoder {
public:
    struct Settings {
        std::int64_t transformerHeads = 8;
        std::int64_t transformerContext = 250;
        int threads = 1;
        // How the convolutions' and the transformer's projections' weights
        // are kept: F16 panels (the samples within 1 % of the loudest F32
        // sample) unless told otherwise.
        PocketMatrices::Storage weights = PocketMatrices::Storage::halfPanels;
    };

    // Checks that the stages fit one another (`AurenError::invalidInput`).
    MimiDecoder(const PocketWeights& weights, const std::string& prefix, Settings settings);

    std::int64_t latentWidth() const { return latentWidth_; }
    // Samples a latent frame becomes (1920 for the natural voices at 24 kHz).
    std::int64_t frameSamples() const { return frameSamples_; }

    std::vector<float> decodeFrame(const std::vector<float>& latent);
    // The same on `threads` threads for this frame (at most the settings'
    // threads, which the frame's memory is laid out for; at least 1).
    std::vector<float> decodeFrame(const std::vector<float>& latent, int threads);

    // The decoder's activation: x above zero, e^x - 1 otherwise (within
    // 2 units in the last place of std::expm1's float, the same on every
    // machine).
    static float elu(float x);
    // `elu` of each of `from` into `to` (as many as both hold), eight lanes
    // wide where `wide` (only where EngineKernels::vectorLanes() says so): the same
    // floats either way.
    static void eluRows(std::span<const float> from, std::span<float> to, bool wide);

    // Decodes the latents `next` gives until it gives none; before each frame
    // a requested stop throws `CancellationError` and no samples come back.
    std::vector<float> decode(const std::function<std::optional<std::vector<float>>()>& next,
                              std::stop_token stopToken);

private:
    // A causal convolution: its weight as [taps * inputs, outputs] (inputs
    // innermost, then taps).
    struct Conv {
        PocketMatrices::Matrix weight;
        lm_ggml_tensor* bias = nullptr;
        std::int64_t inputs = 0;
        std::int64_t outputs = 0;
        std::int64_t taps = 0;
        std::int64_t kept() const { return taps - 1; }
    };
    // A transposed convolution of kernel twice its stride: the weight as
    // [inputs, kernel * outputs] (outputs innermost), or, one group a
    // channel, as [channels, kernel].
    struct Upsample {
        PocketMatrices::Matrix weight;  // one group a channel: an F32 tensor
        lm_ggml_tensor* bias = nullptr;
        std::int64_t inputs = 0;
        std::int64_t outputs = 0;
        std::int64_t stride = 0;
        bool perChannel = false;
    };
    struct Residual {
        Conv first;
        Conv second;
    };
    struct Elu {};
    using Stage = std::variant<Conv, Upsample, Residual, Elu>;
    // A state tensor the graph computes and where it goes after the frame.
    struct Carry {
        lm_ggml_tensor* tensor;
        std::vector<float>* state;
    };

    Conv conv(const PocketWeights& weights, const std::string& name);
    Upsample upsample(const PocketWeights& weights, const std::string& name, std::int64_t channels);
    lm_ggml_tensor* buildConv(EngineGraph& graph, const Conv& conv, std::vector<float>& history, lm_ggml_tensor* rows,
                              std::vector<Carry>& carries) const;
    lm_ggml_tensor* buildUpsample(EngineGraph& graph, const Upsample& upsample, std::vector<float>& tail,
                                  lm_ggml_tensor* rows, std::vector<Carry>& carries) const;
    std::size_t graphFloats() const;

    std::shared_ptr<PocketMatrices> matrices_;  // the converted weights, shared by copies
    std::int64_t latentWidth_ = 0;
    std::int64_t frameSamples_ = 0;
    std::vector<Stage> stages_;
    // A stage's streaming rows (a residual block's first convolution's), and
    // a residual block's second convolution's.
    std::vector<std::vector<float>> states_;
    std::vector<std::vector<float>> innerStates_;
    std::size_t transformerAfter_ = 0;  // the stage the transformer follows
    std::vector<FlowTransformerLayer> transformer_;
    std::vector<FlowLayerCache> transformerCaches_;
    EngineGraph::Arena arena_;  // each frame's graph, in turn
    int threads_ = 1;
    int frameThreads_ = 1;
    PocketMatrices::Storage storage_ = PocketMatrices::Storage::half;
    bool wideLanes_ = false;  // the ELU eight lanes wide (EngineKernels::vectorLanes)
};

}  // namespace auren
