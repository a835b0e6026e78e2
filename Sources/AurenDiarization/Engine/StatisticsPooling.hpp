#pragma once

#include <vector>

#include "AurenDiarization/Engine/FeatureMap.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// The statistics pooling of the speaker-embedding network: over the frames of
// each piece, every channel's and bin's mean, then every one's standard
// deviation with Bessel's correction (dividing by frames - 1), each list
// channel-major (channel × bins + bin). A piece needs two frames at least.
namespace StatisticsPooling {

// (frames, bins, channels, pieces) to (2 × channels × bins, pieces).
lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input);

// The statistics of one feature map, computed on ggml with `threads` threads.
std::vector<float> compute(const FeatureMap& features, int threads);

}  // namespace StatisticsPooling

}  // namespace auren
