/*
 * Builds mean and standard deviation over frames out of ggml operations. apply only adds named
 * nodes to a graph, so it can serve inside a larger network, while compute wraps it in a graph of
 * its own, runs that and reads the result back.
 */
#include "AurenDiarization/Engine/StatisticsPooling.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"

#include <ggml.h>

namespace auren::StatisticsPooling {

lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input) {
    const auto frames = input->ne[0];
    const auto rows = input->ne[1] * input->ne[2];
    const auto pieces = input->ne[3];
    lm_ggml_tensor* mean = lm_ggml_set_name(lm_ggml_mean(context, input), "pool.mean");
    lm_ggml_tensor* deviation = lm_ggml_set_name(lm_ggml_sub(context, input, mean), "pool.deviation");
    lm_ggml_tensor* squares = lm_ggml_set_name(lm_ggml_sqr(context, deviation), "pool.squares");
    lm_ggml_tensor* sums = lm_ggml_set_name(lm_ggml_sum_rows(context, squares), "pool.sums");
    // Frames 1, 2, 3 have mean 2 and squared deviations summing to 2; divided by 3 - 1 that is 1.
    // A single frame would divide by zero here, and apply does not check for it.
    lm_ggml_tensor* variance =
        lm_ggml_set_name(lm_ggml_scale(context, sums, 1.0f / static_cast<float>(frames - 1)), "pool.variance");
    lm_ggml_tensor* spread = lm_ggml_set_name(lm_ggml_sqrt(context, variance), "pool.std");
    // Bins vary fastest within a row, so flattening gives the channel-major order; joining along
    // dimension 0 puts all means before all deviations.
    return lm_ggml_set_name(lm_ggml_concat(context, lm_ggml_reshape_2d(context, mean, rows, pieces),
                                           lm_ggml_reshape_2d(context, spread, rows, pieces), 0),
                            "pool");
}

std::vector<float> compute(const FeatureMap& features, int threads) {
    if (features.frames < 2 || features.values.size() != features.channels * features.bins * features.frames) {
        throw AurenError::invalidInput("The speaker embedding was given features of the wrong size.");
    }
    EngineGraph graph(EmbeddingNetwork::graphOptions());
    // ggml lists the fastest-varying dimension first, hence frames before bins and channels; the
    // trailing 1 is the single piece.
    lm_ggml_tensor* input = graph.input(std::span<const float>(features.values), {static_cast<std::int64_t>(features.frames),
                                                          static_cast<std::int64_t>(features.bins),
                                                          static_cast<std::int64_t>(features.channels), 1});
    lm_ggml_tensor* output = apply(graph.context(), input);
    graph.compute({output}, threads);
    return EngineGraph::read(output);
}

}  // namespace auren::StatisticsPooling
