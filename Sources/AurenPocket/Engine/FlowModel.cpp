/*
 * Generates speech latents one frame at a time from a transformer with cached keys and values. A
 * caller gets a State from start, feeds rows through prefill, with textRows supplying those for
 * text, and then calls step for each frame. Both prefill and step go through layers, which extends
 * every layer's cache in the State. The model itself is not changed by these calls; what carries
 * over between them is in the State and the generator.
 */
#include "AurenPocket/Engine/FlowModel.hpp"

#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"

namespace auren {

namespace {

std::int64_t flowModelWidth(const PocketWeights& weights) {
    const std::vector<std::int64_t> shape = weights.shape("flow_lm.conditioner.embed.weight");
    if (shape.size() != 2) throw AurenError::invalidInput("The natural voices' model has no text embeddings.");
    return shape[1];
}

std::vector<FlowTransformerLayer> flowModelLayers(const PocketWeights& weights, std::int64_t width,
                                                  std::int64_t heads, PocketMatrices::Storage storage) {
    std::vector<FlowTransformerLayer> layers;
    for (int index = 0;; ++index) {
        const std::string prefix = "flow_lm.transformer.layers." + std::to_string(index) + ".";
        // The first index without a norm1.weight ends the search, so layers must be numbered from
        // 0 without gaps.
        if (!weights.contains(prefix + "norm1.weight")) break;
        FlowTransformerLayer::Shape shape{width, heads};
        shape.weights = storage;
        layers.emplace_back(weights, prefix, shape);
    }
    if (layers.empty()) throw AurenError::invalidInput("The natural voices' model has no transformer layers.");
    return layers;
}

}  // namespace

// Members are initialised in the order they are declared, and width_ is declared first, so the
// layers and the end head can already use it.
FlowModel::FlowModel(const PocketWeights& weights, Settings settings)
    : width_(flowModelWidth(weights)),
      layers_(flowModelLayers(weights, width_, settings.heads, settings.weights)),
      endHead_(weights, "flow_lm.", width_),
      flowHead_(weights, "flow_lm.flow_net.", settings.flowSteps, settings.headWeights) {
    // step passes the normalised row of width_ floats straight to the flow head as its condition,
    // so the two widths must agree.
    if (flowHead_.conditionWidth() != width_) {
        throw AurenError::invalidInput("The natural voices' flow head does not take the transformer's rows.");
    }
    const std::int64_t latent = flowHead_.latentWidth();
    vocabulary_ = weights.shape("flow_lm.conditioner.embed.weight").front();
    embeddings_ = weights.values("flow_lm.conditioner.embed.weight", {vocabulary_, width_});
    inputWeight_ = weights.values("flow_lm.input_linear.weight", {width_, latent});
    if (weights.contains("flow_lm.input_linear.bias"))
        inputBias_ = weights.values("flow_lm.input_linear.bias", {width_});
    beginning_ = weights.values("flow_lm.bos_emb", {latent});
    latentMean_ = weights.values("flow_lm.emb_mean", {latent});
    latentScale_ = weights.values("flow_lm.emb_std", {latent});
}

FlowModel::State FlowModel::start() const {
    State state;
    state.layers.resize(layers_.size());
    return state;
}

std::vector<float> FlowModel::layers(State& state, const std::vector<float>& rows, int threads) const {
    // The division rounds down, so a partial row shows up in the product: with width 4, 10 floats
    // give a count of 2, and 8 is not 10.
    const auto count = static_cast<std::int64_t>(rows.size()) / width_;
    if (count == 0 || static_cast<std::int64_t>(rows.size()) != count * width_) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    std::size_t floats = 0;
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        // Uses each cache's length before this call, so it must run before the graph is built and
        // the rows are remembered.
        floats += layers_[index].graphFloats(count, static_cast<std::int64_t>(state.layers[index].length), threads);
    }
    EngineGraph graph(pocketGraphOptions(floats * sizeof(float) + (1u << 20), &state.arena));
    lm_ggml_tensor* values = graph.input(rows, {width_, count});
    std::vector<FlowTransformerLayer::Built> built;
    std::vector<lm_ggml_tensor*> outputs;
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        built.push_back(layers_[index].buildCached(graph, values, state.layers[index]));
        values = built.back().output;
        // Each layer's new keys and values are requested as outputs beside the last layer's rows,
        // because remember needs them computed.
        outputs.push_back(built.back().keys);
        outputs.push_back(built.back().values);
    }
    outputs.push_back(values);
    graph.compute(outputs, threads);
    // Must follow compute: until then the caches have room for the new rows but not their
    // contents.
    for (std::size_t index = 0; index < layers_.size(); ++index) layers_[index].remember(built[index], state.layers[index]);
    return EngineGraph::read(values);
}

void FlowModel::prefill(State& state, const std::vector<float>& rows, int threads) const {
    // layers refuses an empty input, while an empty prefill is simply nothing to do.
    if (rows.empty()) return;
    layers(state, rows, threads);
}

std::vector<float> FlowModel::textRows(const std::vector<std::int32_t>& ids) const {
    std::vector<float> rows;
    rows.reserve(ids.size() * static_cast<std::size_t>(width_));
    for (const std::int32_t id : ids) {
        if (id < 0 || id >= vocabulary_) {
            throw AurenError::invalidInput("The natural voices' tokenizer and model do not match (token " +
                                           std::to_string(id) +
                                           "). Reinstall the natural voices with murmel "
                                           "setup --natural-voices.");
        }
        // With width 4, token 3 takes floats 12 to 15 of the table.
        const auto first = embeddings_.begin() + static_cast<std::ptrdiff_t>(id) * width_;
        rows.insert(rows.end(), first, first + width_);
    }
    return rows;
}

FlowModel::Frame FlowModel::step(State& state, SeededGenerator& generator, double temperature, int threads) const {
    // A reference into the state, not a copy, so previousLatent may only be replaced once the
    // input row has been computed.
    const std::vector<float>& input = state.previousLatent ? *state.previousLatent : beginning_;
    const std::size_t latent = input.size();
    std::vector<float> row(static_cast<std::size_t>(width_));
    for (std::size_t out = 0; out < row.size(); ++out) {
        double sum = inputBias_.empty() ? 0.0 : inputBias_[out];
        for (std::size_t in = 0; in < latent; ++in)
            sum += static_cast<double>(inputWeight_[out * latent + in]) * input[in];
        row[out] = static_cast<float>(sum);
    }
    row = layers(state, row, threads);
    const EndHead::Reading reading = endHead_.read(row);
    std::vector<float> next = flowHead_.sample(reading.normalized, generator, temperature, threads);
    Frame frame;
    frame.ends = EndHead::ends(reading);
    frame.latent.resize(next.size());
    for (std::size_t index = 0; index < next.size(); ++index) {
        // Undoes the latent's normalisation for the audio decoder: a value of 2 with scale 0.5 and
        // mean 1 becomes 2.
        frame.latent[index] = next[index] * latentScale_[index] + latentMean_[index];
    }
    // The next frame's input is the latent before scaling, so next is kept here and not
    // frame.latent.
    state.previousLatent = std::move(next);
    return frame;
}

}  // namespace auren
