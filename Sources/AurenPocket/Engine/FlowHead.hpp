#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AurenPocket/Engine/PocketMatrices.hpp"

struct lm_ggml_tensor;

namespace auren {

class PocketWeights;
class SeededGenerator;

// The flow model's head, read from the weights under `prefix`
// ("flow_lm.flow_net."): a small network of residual blocks with adaptive
// layer norms that, given the transformer's (normalised) output row, moves a
// latent from noise towards speech. Sampling draws the noise from the
// seeded generator with variance `temperature` and takes `steps` equal steps
// from time 0 to 1, each adding the network's velocity times the step.
//
// Per step from s to t: y = (time_embed.0(s) + time_embed.1(t)) / 2 +
// cond_embed(row); x = input_proj(latent); each block adds gate * mlp(
// modulate(in_ln(x), shift, scale)) with shift, scale and gate from
// adaLN_modulation(silu(y)); the final layer gives final_layer.linear(
// modulate(norm(x), shift, scale)). A time embedding is its mlp (linear,
// SiLU, linear, then a norm that divides by the square root of the unbiased
// variance plus 1e-5 and multiplies by alpha) over [cos(t f), sin(t f)] of
// its frequencies f.
class FlowHead {
public:
    // Checks every tensor's presence and shape (`AurenError::invalidInput`).
    // The linear layers' weights are kept as `storage` says, a ggml
    // tensor's (`halfPanels` is refused); the time embeddings, computed once
    // here, always come from the F32 weights.
    FlowHead(const PocketWeights& weights, const std::string& prefix, int steps = 1,
             PocketMatrices::Storage storage = PocketMatrices::Storage::full);

    std::int64_t latentWidth() const { return latent_; }
    std::int64_t conditionWidth() const { return condition_; }

    // One latent for the transformer's output row `condition`.
    std::vector<float> sample(std::span<const float> condition, SeededGenerator& generator, double temperature,
                              int threads) const;
    // The latent after the steps from the given starting `noise`.
    std::vector<float> run(std::span<const float> condition, std::vector<float> noise, int threads) const;

private:
    struct Linear {
        lm_ggml_tensor* weight = nullptr;
        lm_ggml_tensor* bias = nullptr;
    };
    struct Block {
        Linear normed;  // in_ln weight and bias
        Linear first;
        Linear second;
        Linear modulation;
    };

    Linear linear(const PocketWeights& weights, const std::string& name, std::int64_t out, std::int64_t in) const;
    // The same with its weight kept as `storage_` says.
    Linear stored(const PocketWeights& weights, const std::string& name, std::int64_t out, std::int64_t in);
    std::vector<float> timeEmbedding(const PocketWeights& weights, const std::string& prefix, double time) const;

    std::int64_t latent_ = 0;
    std::int64_t channels_ = 0;
    std::int64_t condition_ = 0;
    int steps_ = 1;
    PocketMatrices::Storage storage_ = PocketMatrices::Storage::full;
    std::shared_ptr<PocketMatrices> matrices_;  // converted weights, shared by copies
    Linear conditionEmbedding_;
    Linear inputProjection_;
    std::vector<Block> blocks_;
    Linear finalModulation_;
    Linear finalLinear_;
    std::vector<std::vector<float>> stepTimes_;  // per step, the averaged time embeddings
};

}  // namespace auren
