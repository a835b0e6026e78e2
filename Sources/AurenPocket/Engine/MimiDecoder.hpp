#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenPocket/Engine/FlowLayerCache.hpp"
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"
#include "AurenPocket/Engine/StreamingConv.hpp"
#include "AurenPocket/Engine/StreamingConvTranspose.hpp"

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
// has no weights, an ELU. Every stage keeps its streaming state, so frames
// decoded one by one join without seams; a copy shares the weights and
// carries on from the state it was copied in (copy a decoder that has
// decoded nothing to start a new stream).
class MimiDecoder {
public:
    struct Settings {
        std::int64_t transformerHeads = 8;
        std::int64_t transformerContext = 250;
        int threads = 1;
    };

    // Checks that the stages fit one another (`AurenError::invalidInput`).
    MimiDecoder(const PocketWeights& weights, const std::string& prefix, Settings settings);

    std::int64_t latentWidth() const { return latentWidth_; }
    // Samples a latent frame becomes (1920 for the natural voices at 24 kHz).
    std::int64_t frameSamples() const { return frameSamples_; }

    std::vector<float> decodeFrame(const std::vector<float>& latent);

    // Decodes the latents `next` gives until it gives none; before each frame
    // a requested stop throws `CancellationError` and no samples come back.
    std::vector<float> decode(const std::function<std::optional<std::vector<float>>()>& next,
                              std::stop_token stopToken);

private:
    // The transformer's layers over [channels][frames] values.
    std::vector<float> runTransformer(const std::vector<float>& channelMajor, std::int64_t frames);

    struct Elu {};
    struct Residual {
        StreamingConv first;
        StreamingConv second;
    };
    using Stage = std::variant<StreamingConv, StreamingConvTranspose, Residual, Elu>;

    std::int64_t latentWidth_ = 0;
    std::int64_t frameSamples_ = 0;
    std::vector<Stage> stages_;
    std::size_t transformerAfter_ = 0;  // the stage the transformer follows
    std::vector<FlowTransformerLayer> transformer_;
    std::vector<FlowLayerCache> transformerCaches_;
    int threads_ = 1;
};

}  // namespace auren
