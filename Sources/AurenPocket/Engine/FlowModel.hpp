#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "AurenPocket/Engine/EndHead.hpp"
#include "AurenPocket/Engine/FlowHead.hpp"
#include "AurenPocket/Engine/FlowLayerCache.hpp"
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"
#include "AurenGgml/EngineGraph.hpp"

namespace auren {

class PocketWeights;
class SeededGenerator;

// The flow model ("flow_lm."): text embeddings (conditioner.embed), the
// causal transformer layers (transformer.layers.<n>), the end and flow heads,
// and the latent's way in and out: each frame's input row is input_linear of
// the previous latent (bos_emb before the first), and the latent handed to
// the audio decoder is latent * emb_std + emb_mean.
class FlowModel {
public:
    struct Settings {
        std::int64_t heads = 16;
        int flowSteps = 1;
        // How the transformer layers' projections are kept (see
        // FlowTransformerLayer), and the flow head's linear layers.
        PocketMatrices::Storage weights = PocketMatrices::Storage::eightBit;
        PocketMatrices::Storage headWeights = PocketMatrices::Storage::half;
    };

    // What one synthesis keeps: each layer's cache and the last latent (and
    // the memory its graphs reuse, which a copy does not take along).
    struct State {
        std::vector<FlowLayerCache> layers;
        std::optional<std::vector<float>> previousLatent;
        EngineGraph::Arena arena;
    };

    struct Frame {
        std::vector<float> latent;  // for the audio decoder
        bool ends = false;
    };

    // Checks every tensor's presence and shape (`AurenError::invalidInput`).
    FlowModel(const PocketWeights& weights, Settings settings);

    std::int64_t width() const { return width_; }
    std::int64_t latentWidth() const { return flowHead_.latentWidth(); }

    State start() const;
    // Feeds rows (a multiple of width: a voice's state, then the text's
    // embeddings) into every layer's cache.
    void prefill(State& state, const std::vector<float>& rows, int threads) const;
    // The text embeddings of token ids; an id the table lacks is refused.
    std::vector<float> textRows(const std::vector<std::int32_t>& ids) const;
    // The next frame's latent, its noise drawn from `generator`.
    Frame step(State& state, SeededGenerator& generator, double temperature, int threads) const;

private:
    // Every layer over `rows` (a multiple of width floats) in one graph.
    std::vector<float> layers(State& state, const std::vector<float>& rows, int threads) const;

    std::int64_t width_ = 0;
    std::int64_t vocabulary_ = 0;
    std::vector<float> embeddings_;
    std::vector<float> inputWeight_;
    std::vector<float> inputBias_;
    std::vector<float> beginning_;
    std::vector<float> latentMean_;
    std::vector<float> latentScale_;
    std::vector<FlowTransformerLayer> layers_;
    EndHead endHead_;
    FlowHead flowHead_;
};

}  // namespace auren
