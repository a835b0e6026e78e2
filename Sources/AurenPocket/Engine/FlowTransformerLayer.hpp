#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AurenPocket/Engine/FlowLayerCache.hpp"
#include "AurenPocket/Engine/PocketMatrices.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

class EngineGraph;
class PocketWeights;

// One causal layer of the flow model's transformer, read from the weights
// under `prefix` ("flow_lm.transformer.layers.<n>."):
//   x = x + scale1 * out_proj(attention(norm1(x)))
//   x = x + scale2 * linear2(gelu(linear1(norm2(x))))
// with layer norms of weight and bias (norm1, norm2), a joined query, key and
// value projection (self_attn.in_proj, no bias), rotary positions on
// adjacent pairs of each head's queries and keys, and the optional layer
// scales (layer_scale_1.scale, layer_scale_2.scale). The attention sees the
// rows kept in the layer's cache (the voice's state first) before the new
// rows, and each new row only the new rows up to itself; with a `context`,
// a row sees only itself and the (context - 1) rows before it.
class FlowTransformerLayer {
public:
    struct Shape {
        std::int64_t width = 1024;
        std::int64_t heads = 16;
        float maxPeriod = 10000.0f;
        float normEpsilon = 1e-5f;
        std::int64_t context = 0;  // 0: no window
        // How the four projections' weights are kept (the norms and scales
        // stay F32).
        PocketMatrices::Storage weights = PocketMatrices::Storage::full;
    };

    // The tensors a graph reads and writes for one run of the layer.
    struct Built {
        lm_ggml_tensor* output = nullptr;  // [width, rows]
        lm_ggml_tensor* keys = nullptr;    // [width / heads, heads, rows], rotated
        lm_ggml_tensor* values = nullptr;  // [width / heads, heads, rows]
    };

    // The extents of the attention's weighted values.
    struct Attention {
        std::int64_t keys = 0;
        std::int64_t rows = 0;
        std::int64_t heads = 0;
        std::int64_t headWidth = 0;
    };

    // Checks every tensor's presence and shape (`AurenError::invalidInput`).
    FlowTransformerLayer(const PocketWeights& weights, const std::string& prefix, Shape shape);

    // The attention's values weighted by its weights: out[(row * heads +
    // head) * headWidth + i] is the in-order sum over the keys k, from zero,
    // of weights[(head * rows + row) * keys + k] times values[(k * heads +
    // head) * headWidth + i], one rounded product and sum at a time: the
    // share `part` of `parts` (each called once, on any threads), eight
    // lanes wide where `wide` (only where EngineKernels::vectorLanes() says so), the
    // same floats either way.
    static void weightedRows(const float* weights, const float* values, float* out, const Attention& shape, int part,
                             int parts, bool wide);

    const Shape& shape() const { return shape_; }

    // Adds the layer to a graph: `rows` [width, n] at `positions` (I32, n),
    // after the cached rows that `prefixKeys` and `prefixValues` ([width /
    // heads, heads, cached + n]; both null when nothing is cached) begin
    // with; the new rows' keys and values are written after them. `mask`
    // ([cached + n, n], 0 where a row may look and minus infinity elsewhere)
    // replaces the causal mask when given.
    Built build(lm_ggml_context* context, lm_ggml_tensor* rows, lm_ggml_tensor* positions, lm_ggml_tensor* prefixKeys,
                lm_ggml_tensor* prefixValues, lm_ggml_tensor* mask = nullptr) const;

    // Adds the layer to `graph` for `rows` [width, n] after what `cache`
    // keeps: the graph reads its keys and values in place and writes the new
    // rows' after them (the cache grows by n rows of room for them; its
    // positions and, with a window, its mask are the graph's inputs).
    // Compute `output`, `keys` and `values`, then hand the result to
    // `remember`; the cache must not change until then.
    Built buildCached(EngineGraph& graph, lm_ggml_tensor* rows, FlowLayerCache& cache) const;
    // Counts the computed rows as kept and, with a window, drops the rows no
    // later row can see.
    void remember(const Built& built, FlowLayerCache& cache) const;
    // The floats a graph of `count` new rows after `cached` ones needs.
    std::size_t graphFloats(std::int64_t count, std::int64_t cached, int threads) const;

    // Runs `rows` (a multiple of width floats) after the cache on `threads`
    // threads; returns the output rows and appends the rows' keys and values
    // to the cache.
    std::vector<float> forward(const std::vector<float>& rows, FlowLayerCache& cache, int threads) const;

private:
    // The graph's nodes are named "<name>.<node>", the name the weights'
    // prefix less its ".transformer" ("flow_lm.layers.<n>",
    // "mimi.decoder_transformer.layers.<n>"), within ggml's 63 characters.
    std::string name_;
    Shape shape_;
    bool wideLanes_ = false;  // the weighted values eight lanes wide
    std::int64_t hidden_ = 0;
    std::shared_ptr<const PocketMatrices> matrices_;  // converted projections, shared by copies
    lm_ggml_tensor* norm1Weight_ = nullptr;
    lm_ggml_tensor* norm1Bias_ = nullptr;
    PocketMatrices::Matrix inProjection_;
    PocketMatrices::Matrix outProjection_;
    lm_ggml_tensor* scale1_ = nullptr;
    lm_ggml_tensor* norm2Weight_ = nullptr;
    lm_ggml_tensor* norm2Bias_ = nullptr;
    PocketMatrices::Matrix linear1_;
    PocketMatrices::Matrix linear2_;
    lm_ggml_tensor* scale2_ = nullptr;
};

}  // namespace auren
