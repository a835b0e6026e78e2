/*
 * Adds one causal attention and feed-forward layer to a ggml graph and runs it over rows that
 * continue a cache of earlier keys and values. A run goes through buildCached, which makes room in
 * the cache and adds positions and mask, then build, which lays down the nodes, then the graph's
 * computation, and last remember, which counts the new rows as kept. forward does these steps for
 * one layer; a caller that stacks layers in one graph calls buildCached and remember itself.
 * Because the count moves only in remember, a run that fails earlier leaves the counted rows
 * standing.
 */
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenGgml/CustomOperation.hpp"
#include "AurenPocket/Engine/PocketGraphOptions.hpp"
#include "AurenPocket/Engine/PocketMatrices.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"

#include <ggml.h>

namespace auren {

namespace {

// The outputs of the (row, head) pairs [first, end) (pair row * heads +
// head): each the in-order sum over the keys, from zero, of rounded products
// of a key's attention and its value.
[[gnu::always_inline]] inline void flowLayerWeightedLoop(const float* weights, const float* values, float* out,
                                                         const FlowTransformerLayer::Attention& shape,
                                                         std::int64_t first, std::int64_t end) {
    for (std::int64_t pair = first; pair < end; ++pair) {
        // One counter walks rows and heads together, so a share can end in the middle of a row:
        // with 4 heads, pair 5 is row 1, head 1. The output follows that order, but the weights
        // keep the head outermost, so their offset needs row and head apart.
        const std::int64_t row = pair / shape.heads;
        const std::int64_t head = pair % shape.heads;
        float* sums = out + pair * shape.headWidth;
        std::fill(sums, sums + shape.headWidth, 0.0f);
        const float* attention = weights + (head * shape.rows + row) * shape.keys;
        for (std::int64_t key = 0; key < shape.keys; ++key) {
            const float weight = attention[key];
            const float* value = values + (key * shape.heads + head) * shape.headWidth;
            // This loop runs over separate sums, so it can go many lanes wide without changing the
            // order in which any one sum adds its keys.
            for (std::int64_t index = 0; index < shape.headWidth; ++index) {
                sums[index] = sums[index] + weight * value[index];
            }
        }
    }
}

void flowLayerWeightedPlain(const float* weights, const float* values, float* out,
                            const FlowTransformerLayer::Attention& shape, std::int64_t first, std::int64_t end) {
    flowLayerWeightedLoop(weights, values, out, shape, first, end);
}

#if defined(__x86_64__)
// The same eight lanes wide: each output's steps are the same.
__attribute__((target("avx2"))) void flowLayerWeightedWide(const float* weights, const float* values, float* out,
                                                           const FlowTransformerLayer::Attention& shape,
                                                           std::int64_t first, std::int64_t end) {
    flowLayerWeightedLoop(weights, values, out, shape, first, end);
}
#endif

}  // namespace

void FlowTransformerLayer::weightedRows(const float* weights, const float* values, float* out,
                                        const Attention& shape, int part, int parts, bool wide) {
    // A share outside the range writes nothing, and testing parts keeps the divisions below away
    // from zero.
    if (parts < 1 || part < 0 || part >= parts) return;
    const std::int64_t pairs = shape.rows * shape.heads;
    // Both bounds round down by the same formula, so one share's end is the next one's first and
    // no pair is missed or written twice: 10 pairs in 4 parts split at 0, 2, 5, 7 and 10.
    const std::int64_t first = pairs * part / parts;
    const std::int64_t end = pairs * (part + 1) / parts;
#if defined(__x86_64__)
    // The wide function inlines the same loop under a target that adds avx2 but not fma, so a
    // product and its sum are still rounded apart.
    if (wide) return flowLayerWeightedWide(weights, values, out, shape, first, end);
#else
    (void)wide;
#endif
    flowLayerWeightedPlain(weights, values, out, shape, first, end);
}

namespace {

// "flow_lm.transformer.layers.3." → "flow_lm.layers.3".
std::string flowLayerName(std::string prefix) {
    // The closing dot goes so that ".<node>" can follow the name. The search below needs a dot
    // before "transformer", so "mimi.decoder_transformer.transformer.layers.0" loses only the
    // second word.
    if (!prefix.empty() && prefix.back() == '.') prefix.pop_back();
    const std::string inner = ".transformer.layers.";
    if (const auto at = prefix.find(inner); at != std::string::npos) prefix.replace(at, inner.size(), ".layers.");
    return prefix;
}

}  // namespace

FlowTransformerLayer::FlowTransformerLayer(const PocketWeights& weights, const std::string& prefix, Shape shape)
    : name_(flowLayerName(prefix)),
      shape_(shape),
      wideLanes_(EngineKernels::vectorLanes()) {
    const std::int64_t width = shape.width;
    // heads is known to be positive before it divides. A head's width must be even because the
    // rotary step turns its floats in pairs: 1024 over 16 heads gives 64 and passes, 48 over 16
    // gives 3 and is refused.
    if (width <= 0 || shape.heads <= 0 || width % shape.heads != 0 || (width / shape.heads) % 2 != 0) {
        throw AurenError::invalidInput("The natural voices' model has a layer shape the engine cannot run.");
    }
    norm1Weight_ = weights.tensor(prefix + "norm1.weight", {width});
    norm1Bias_ = weights.tensor(prefix + "norm1.bias", {width});
    inProjection_.tensor = weights.tensor(prefix + "self_attn.in_proj.weight", {3 * width, width});
    outProjection_.tensor = weights.tensor(prefix + "self_attn.out_proj.weight", {width, width});
    norm2Weight_ = weights.tensor(prefix + "norm2.weight", {width});
    norm2Bias_ = weights.tensor(prefix + "norm2.bias", {width});
    // The feed-forward width is not part of Shape. It is the weight's own outer extent, and both
    // linear weights are then asked for with it, so the two have to agree.
    const std::vector<std::int64_t> firstShape = weights.shape(prefix + "linear1.weight");
    hidden_ = firstShape.empty() ? 0 : firstShape.front();
    linear1_.tensor = weights.tensor(prefix + "linear1.weight", {hidden_, width});
    linear2_.tensor = weights.tensor(prefix + "linear2.weight", {width, hidden_});
    // An absent scale leaves its pointer null, and build then leaves out the multiplication.
    if (weights.contains(prefix + "layer_scale_1.scale")) {
        scale1_ = weights.tensor(prefix + "layer_scale_1.scale", {width});
    }
    if (weights.contains(prefix + "layer_scale_2.scale")) {
        scale2_ = weights.tensor(prefix + "layer_scale_2.scale", {width});
    }
    // Each call reads the plain tensor as its source before the assignment replaces it with the
    // converted matrix. matrices_ then holds the object they came from for as long as the layer or
    // a copy of it lives.
    if (shape.weights != PocketMatrices::Storage::full) {
        auto matrices = std::make_shared<PocketMatrices>();
        inProjection_ = matrices->matrix(inProjection_.tensor, shape.weights);
        outProjection_ = matrices->matrix(outProjection_.tensor, shape.weights);
        linear1_ = matrices->matrix(linear1_.tensor, shape.weights);
        linear2_ = matrices->matrix(linear2_.tensor, shape.weights);
        matrices_ = std::move(matrices);
    }
}

namespace {

lm_ggml_tensor* flowLayerNorm(lm_ggml_context* context, lm_ggml_tensor* rows, lm_ggml_tensor* weight,
                              lm_ggml_tensor* bias, float epsilon) {
    return lm_ggml_add(context, lm_ggml_mul(context, lm_ggml_norm(context, rows, epsilon), weight), bias);
}

// The weighted values' share of one of the graph's threads: src[0] the
// attention [keys, rows, heads], src[1] the values [headWidth, heads, keys].
void flowLayerWeightedPart(lm_ggml_tensor* result, int part, int parts, const bool& wide) {
    const lm_ggml_tensor* weights = result->src[0];
    const lm_ggml_tensor* values = result->src[1];
    // The braces fill Attention in its declared order: keys, rows, heads, headWidth. The data is
    // then read as floats without strides, so both sources must be packed F32.
    const FlowTransformerLayer::Attention shape{weights->ne[0], weights->ne[1], weights->ne[2], values->ne[0]};
    FlowTransformerLayer::weightedRows(static_cast<const float*>(weights->data),
                                       static_cast<const float*>(values->data), static_cast<float*>(result->data),
                                       shape, part, parts, wide);
}

}  // namespace

FlowTransformerLayer::Built FlowTransformerLayer::build(lm_ggml_context* context, lm_ggml_tensor* rows,
                                                        lm_ggml_tensor* positions, lm_ggml_tensor* prefixKeys,
                                                        lm_ggml_tensor* prefixValues, lm_ggml_tensor* mask) const {
    const std::int64_t width = shape_.width;
    const std::int64_t heads = shape_.heads;
    const std::int64_t headWidth = width / heads;
    const std::int64_t count = rows->ne[1];
    // The room given covers the new rows too, so the cached count is what is left: room for 12
    // rows with 2 new ones means 10 cached.
    const std::int64_t cached = prefixKeys != nullptr ? prefixKeys->ne[2] - count : 0;
    const auto named = [&](lm_ggml_tensor* tensor, const char* node) {
        return lm_ggml_format_name(tensor, "%s.%s", name_.c_str(), node);
    };

    lm_ggml_tensor* normed = named(flowLayerNorm(context, rows, norm1Weight_, norm1Bias_, shape_.normEpsilon), "norm1");
    lm_ggml_tensor* joined =
        named(PocketMatrices::multiply(context, inProjection_, normed), "self_attn.in_proj");  // [3 width, count]
    const std::size_t floatSize = sizeof(float);
    // A slice starts index * width floats into each joined row, and its next row lies a whole
    // joined row further on. The view therefore has gaps, and the copy packs it. At width 1024 the
    // values start at float 2048.
    const auto part = [&](std::int64_t index) {
        return lm_ggml_cont(context, lm_ggml_view_3d(context, joined, headWidth, heads, count, headWidth * floatSize,
                                                     joined->nb[1], index * width * floatSize));
    };
    // Only queries and keys are turned, so position bears on the scores and not on the values. The
    // third extent is the row, so positions must hold one entry for each new row.
    const auto rotate = [&](lm_ggml_tensor* tensor) {
        return lm_ggml_rope_ext(context, tensor, positions, nullptr, static_cast<int>(headWidth),
                                LM_GGML_ROPE_TYPE_NORMAL, 0, shape_.maxPeriod, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    };
    lm_ggml_tensor* queries = named(rotate(part(0)), "self_attn.q");
    lm_ggml_tensor* keys = named(rotate(part(1)), "self_attn.k");
    lm_ggml_tensor* values = named(part(2), "self_attn.v");

    // The new rows written in place after the cached ones.
    const auto after = [&](lm_ggml_tensor* room, lm_ggml_tensor* rows) {
        // The result is a view of the whole room that depends on the write. Reading the cache
        // through it, and not through room, is what puts the write before the attention in the
        // graph.
        return room != nullptr ? lm_ggml_set_inplace(context, room, rows, room->nb[1], room->nb[2], room->nb[3],
                                                     static_cast<std::size_t>(cached) * room->nb[2])
                               : rows;
    };
    lm_ggml_tensor* allKeys = after(prefixKeys, keys);
    lm_ggml_tensor* allValues = after(prefixValues, values);
    // Without a room allKeys is the keys tensor itself, and naming it here would replace the name
    // it already has.
    if (prefixKeys != nullptr) named(allKeys, "self_attn.cache_k");
    if (prefixValues != nullptr) named(allValues, "self_attn.cache_v");

    // Per head: scores [cached + count, count], each query row masked past
    // itself (the keys read in place: each head's rows stay contiguous).
    lm_ggml_tensor* headQueries = lm_ggml_cont(context, lm_ggml_permute(context, queries, 0, 2, 1, 3));
    lm_ggml_tensor* headKeys = lm_ggml_permute(context, allKeys, 0, 2, 1, 3);
    lm_ggml_tensor* scores = named(lm_ggml_mul_mat(context, headKeys, headQueries), "self_attn.scores");
    const float scoreScale = 1.0f / std::sqrt(static_cast<float>(headWidth));
    lm_ggml_tensor* weights = nullptr;
    // A given mask is added to the scaled scores inside the softmax. Otherwise the diagonal mask
    // blanks the keys past cached + row: with 10 cached rows, new row 0 sees keys 0 to 10 and row
    // 1 keys 0 to 11.
    if (mask != nullptr) {
        weights = lm_ggml_soft_max_ext(context, scores, mask, scoreScale, 0.0f);
    } else {
        scores = lm_ggml_diag_mask_inf(context, lm_ggml_scale(context, scores, scoreScale), static_cast<int>(cached));
        weights = lm_ggml_soft_max(context, scores);
    }
    // Each head's values weighted by its rows' attention, read in place:
    // [width, count], heads one after the other in a row.
    lm_ggml_tensor* arguments[] = {weights, allValues};
    named(weights, "self_attn.weights");
    lm_ggml_tensor* attended = named(CustomOperation{.extents = {width, count, 1, 1}, .sources = arguments}
                                         .add<flowLayerWeightedPart>(context, wideLanes_),
                                     "self_attn.attended");

    lm_ggml_tensor* update = named(PocketMatrices::multiply(context, outProjection_, attended), "self_attn.out_proj");
    if (scale1_ != nullptr) update = named(lm_ggml_mul(context, update, scale1_), "layer_scale_1");
    lm_ggml_tensor* middle = named(lm_ggml_add(context, rows, update), "residual1");

    lm_ggml_tensor* inner = named(flowLayerNorm(context, middle, norm2Weight_, norm2Bias_, shape_.normEpsilon), "norm2");
    inner = named(lm_ggml_gelu_erf(context, PocketMatrices::multiply(context, linear1_, inner)), "linear1");
    inner = named(PocketMatrices::multiply(context, linear2_, inner), "linear2");
    if (scale2_ != nullptr) inner = named(lm_ggml_mul(context, inner, scale2_), "layer_scale_2");
    // The keys and values handed back are those of the new rows alone, as remember takes their
    // third extent as the number of rows to add.
    return {lm_ggml_set_name(lm_ggml_add(context, middle, inner), name_.c_str()), keys, values};
}

std::size_t FlowTransformerLayer::graphFloats(std::int64_t count, std::int64_t cached, int threads) const {
    const std::int64_t width = shape_.width;
    const std::int64_t all = cached + count;
    // Room for the tensors sized by new rows, by visible rows and by scores, plus work space for
    // the threads. With 16 heads, 99 cached rows and 1 new one, the score term is 100 * 1 * 16 * 4
    // = 6400 floats. A node added to build has to fit in this count.
    return static_cast<std::size_t>(count * (24 * width + 4 * hidden_) + all * 8 * width +
                                    all * count * shape_.heads * 4) +
           static_cast<std::size_t>(threads + 1) * static_cast<std::size_t>(all + hidden_ + width) * 4;
}

FlowTransformerLayer::Built FlowTransformerLayer::buildCached(EngineGraph& graph, lm_ggml_tensor* rows,
                                                              FlowLayerCache& cache) const {
    const std::int64_t width = shape_.width;
    const std::int64_t heads = shape_.heads;
    const std::int64_t count = rows->ne[1];
    // The vectors may be longer than length says, but must not be shorter, or the graph would read
    // floats that are not there.
    if (rows->ne[0] != width || cache.keys.size() < cache.length * static_cast<std::size_t>(width) ||
        cache.values.size() < cache.length * static_cast<std::size_t>(width)) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    const auto cached = static_cast<std::int64_t>(cache.length);
    const std::int64_t all = cached + count;
    // Positions count from the start of the sequence, not of the cache, so rows keep their
    // numbering after older ones have been dropped.
    lm_ggml_tensor* positions = graph.positions(static_cast<std::int64_t>(cache.offset) + cached, count);
    lm_ggml_tensor* mask = nullptr;
    if (shape_.context > 0) {
        std::vector<float> allowed(static_cast<std::size_t>(all * count), -INFINITY);
        for (std::int64_t row = 0; row < count; ++row) {
            // The window's first key, held at 0. With context 3, 2 cached rows and 2 new ones, row
            // 0 sees keys 0 to 2 and row 1 keys 1 to 3.
            const std::int64_t first = std::max<std::int64_t>(0, cached + row - shape_.context + 1);
            for (std::int64_t key = first; key <= cached + row; ++key) allowed[row * all + key] = 0.0f;
        }
        mask = graph.input(allowed, {all, count});
    }
    // The graph reads the kept rows where the cache holds them and writes
    // the new rows' keys and values after them (rows past `length` left by a
    // computation that failed are written over).
    const auto room = static_cast<std::size_t>(all * width);
    // Resizing can move the storage, so it has to come before the graph is pointed at it. length
    // stays as it is until remember runs.
    cache.keys.resize(room);
    cache.values.resize(room);
    lm_ggml_tensor* allKeys = graph.external(cache.keys, {width / heads, heads, all});
    lm_ggml_tensor* allValues = graph.external(cache.values, {width / heads, heads, all});
    return build(graph.context(), rows, positions, allKeys, allValues, mask);
}

void FlowTransformerLayer::remember(const Built& built, FlowLayerCache& cache) const {
    const std::int64_t width = shape_.width;
    cache.length += static_cast<std::size_t>(built.keys->ne[2]);
    const std::size_t kept = cache.length * static_cast<std::size_t>(width);
    cache.keys.resize(kept);
    cache.values.resize(kept);
    // context - 1 rows are enough, since the next row itself fills the window. With context 250
    // and 250 rows held, one is dropped, 249 stay and offset grows by 1, so offset + length, the
    // next row's position, is unchanged.
    if (shape_.context > 0 && cache.length > static_cast<std::size_t>(shape_.context - 1)) {
        const std::size_t dropped = cache.length - static_cast<std::size_t>(shape_.context - 1);
        const auto droppedFloats = static_cast<std::ptrdiff_t>(dropped * static_cast<std::size_t>(width));
        cache.keys.erase(cache.keys.begin(), cache.keys.begin() + droppedFloats);
        cache.values.erase(cache.values.begin(), cache.values.begin() + droppedFloats);
        cache.length -= dropped;
        cache.offset += dropped;
    }
}

std::vector<float> FlowTransformerLayer::forward(const std::vector<float>& rows, FlowLayerCache& cache,
                                                 int threads) const {
    const std::int64_t width = shape_.width;
    const auto count = static_cast<std::int64_t>(rows.size()) / width;
    // The division rounds down, so a part row shows as a mismatch: 1500 floats at width 1024 give
    // 1 row, and 1024 is not 1500.
    if (count == 0 || static_cast<std::int64_t>(rows.size()) != count * width) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    EngineGraph graph(pocketGraphOptions(
        graphFloats(count, static_cast<std::int64_t>(cache.length), threads) * sizeof(float) + (1u << 20)));
    const Built built = buildCached(graph, graph.input(rows, {width, count}), cache);
    graph.compute({built.output, built.keys, built.values}, threads);
    remember(built, cache);
    return EngineGraph::read(built.output);
}

}  // namespace auren
