#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct lm_ggml_tensor;

namespace auren {

class PocketWeights;

// The flow model's last norm and end head, read from the weights under
// `prefix` ("flow_lm."): the transformer's output row goes through the layer
// norm out_norm (weight and bias, epsilon 1e-5), which the flow head is
// conditioned on, and the end head out_eos (a linear layer to one logit)
// says whether the speech ends after this frame.
class EndHead {
public:
    struct Reading {
        std::vector<float> normalized;
        float logit = 0.0f;
    };

    // The logit above which speech ends.
    static constexpr float defaultThreshold = -4.0f;

    // Checks every tensor's presence and shape (`AurenError::invalidInput`).
    EndHead(const PocketWeights& weights, const std::string& prefix, std::int64_t width);

    Reading read(std::span<const float> row) const;
    static bool ends(const Reading& reading, float threshold = defaultThreshold) { return reading.logit > threshold; }

private:
    std::int64_t width_ = 0;
    const lm_ggml_tensor* normWeight_ = nullptr;
    const lm_ggml_tensor* normBias_ = nullptr;
    const lm_ggml_tensor* endWeight_ = nullptr;
    const lm_ggml_tensor* endBias_ = nullptr;
};

}  // namespace auren
