/*
 * Moves a latent from noise towards speech by running a small residual network once per time step.
 * The constructor derives the layer widths from the weight shapes, loads the layers and computes
 * the time embeddings ahead, so that run only looks them up. sample draws the starting noise and
 * hands it to run, which builds a new graph for each step and adds that step's velocity to the
 * latent. The file's helpers come in two kinds: flowHeadLinear computes at once on floats, while
 * the others only add nodes to a graph.
 */
#include "AurenPocket/Engine/FlowHead.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketGraphOptions.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"

#include <ggml.h>

namespace auren {

FlowHead::Linear FlowHead::linear(const PocketWeights& weights, const std::string& name, std::int64_t out,
                                  std::int64_t in) const {
    return {weights.tensor(name + ".weight", {out, in}), weights.tensor(name + ".bias", {out})};
}

// Only the weight goes through matrices_; the bias stays the tensor from the weights. With full
// storage nothing is converted and both pointers are the loaded ones.
FlowHead::Linear FlowHead::stored(const PocketWeights& weights, const std::string& name, std::int64_t out,
                                  std::int64_t in) {
    Linear layer = linear(weights, name, out, in);
    if (storage_ != PocketMatrices::Storage::full) layer.weight = matrices_->add(layer.weight, storage_);
    return layer;
}

FlowHead::FlowHead(const PocketWeights& weights, const std::string& prefix, int steps,
                   PocketMatrices::Storage storage)
    : steps_(steps), storage_(storage), matrices_(std::make_shared<PocketMatrices>()) {
    // A linear weight has the shape [out, in], so input_proj gives the channel count and the
    // latent width, and cond_embed gives the condition width. Both must be two-dimensional before
    // they are indexed below.
    const std::vector<std::int64_t> inputShape = weights.shape(prefix + "input_proj.weight");
    const std::vector<std::int64_t> conditionShape = weights.shape(prefix + "cond_embed.weight");
    if (steps < 1 || inputShape.size() != 2 || conditionShape.size() != 2) {
        throw AurenError::invalidInput("The natural voices' flow head has a shape the engine cannot run.");
    }
    channels_ = inputShape[0];
    latent_ = inputShape[1];
    condition_ = conditionShape[1];
    inputProjection_ = stored(weights, prefix + "input_proj", channels_, latent_);
    conditionEmbedding_ = stored(weights, prefix + "cond_embed", channels_, condition_);
    // The number of blocks is found by probing for in_ln.weight and stops at the first index
    // without one: with blocks 0, 1 and 3 present, only 0 and 1 would be loaded.
    for (int index = 0; weights.contains(prefix + "res_blocks." + std::to_string(index) + ".in_ln.weight"); ++index) {
        const std::string block = prefix + "res_blocks." + std::to_string(index) + ".";
        blocks_.push_back(
            {{weights.tensor(block + "in_ln.weight", {channels_}), weights.tensor(block + "in_ln.bias", {channels_})},
             stored(weights, block + "mlp.0", channels_, channels_),
             stored(weights, block + "mlp.2", channels_, channels_),
             stored(weights, block + "adaLN_modulation.1", 3 * channels_, channels_)});
    }
    finalModulation_ = stored(weights, prefix + "final_layer.adaLN_modulation.1", 2 * channels_, channels_);
    finalLinear_ = stored(weights, prefix + "final_layer.linear", latent_, channels_);
    // Each step is embedded by its start and its end time. With four steps, step 1 averages
    // time_embed.0 at 0.25 with time_embed.1 at 0.5.
    for (int step = 0; step < steps_; ++step) {
        const std::vector<float> start = timeEmbedding(weights, prefix + "time_embed.0.", double(step) / steps_);
        const std::vector<float> end = timeEmbedding(weights, prefix + "time_embed.1.", double(step + 1) / steps_);
        std::vector<float> averaged(start.size());
        for (std::size_t index = 0; index < averaged.size(); ++index) averaged[index] = (start[index] + end[index]) / 2;
        stepTimes_.push_back(std::move(averaged));
    }
}

std::vector<float> FlowHead::sample(std::span<const float> condition, SeededGenerator& generator, double temperature,
                                    int threads) const {
    std::vector<float> noise(static_cast<std::size_t>(latent_));
    generator.fillNormal(noise.data(), noise.size(), temperature);
    return run(condition, std::move(noise), threads);
}

namespace {

const float* flowHeadData(const lm_ggml_tensor* tensor) { return static_cast<const float*>(tensor->data); }

// W x + b in double for a weight [out, in] of ggml data.
std::vector<double> flowHeadLinear(const lm_ggml_tensor* weight, const lm_ggml_tensor* bias,
                                   const std::vector<double>& x) {
    // ggml lists the innermost dimension first, so a weight [out, in] has ne[0] = in, and its row
    // r begins at float r * in. The data is read as plain floats, which is why timeEmbedding loads
    // its layers with linear and not with stored.
    const auto in = static_cast<std::size_t>(weight->ne[0]);
    const auto out = static_cast<std::size_t>(weight->ne[1]);
    std::vector<double> y(out);
    for (std::size_t row = 0; row < out; ++row) {
        double sum = flowHeadData(bias)[row];
        for (std::size_t column = 0; column < in; ++column) sum += flowHeadData(weight)[row * in + column] * x[column];
        y[row] = sum;
    }
    return y;
}

lm_ggml_tensor* flowHeadApply(lm_ggml_context* context, lm_ggml_tensor* weight, lm_ggml_tensor* bias,
                              lm_ggml_tensor* x) {
    return lm_ggml_add(context, lm_ggml_mul_mat(context, weight, x), bias);
}

// A view into the joined modulation row, without a copy. The offset is in bytes: with width 4,
// part 2 starts at float 8, byte 32.
lm_ggml_tensor* flowHeadPart(lm_ggml_context* context, lm_ggml_tensor* joined, std::int64_t width, int index) {
    return lm_ggml_view_2d(context, joined, width, 1, joined->nb[1],
                           static_cast<std::size_t>(index * width) * sizeof(float));
}

// x (1 + scale) + shift
lm_ggml_tensor* flowHeadModulate(lm_ggml_context* context, lm_ggml_tensor* x, lm_ggml_tensor* shift,
                                 lm_ggml_tensor* scale) {
    return lm_ggml_add(context, lm_ggml_add(context, x, lm_ggml_mul(context, x, scale)), shift);
}

}  // namespace

// Runs in double outside any graph, and only from the constructor, twice for each step.
std::vector<float> FlowHead::timeEmbedding(const PocketWeights& weights, const std::string& prefix, double time) const {
    const std::int64_t frequencyWidth = weights.shape(prefix + "mlp.0.weight").back();
    // Half of the inputs are cosines and half are sines of the same frequencies, so an odd width
    // could not be filled.
    if (frequencyWidth % 2 != 0)
        throw AurenError::invalidInput("The natural voices' flow head has odd time frequencies.");
    const std::int64_t half = frequencyWidth / 2;
    const Linear first = linear(weights, prefix + "mlp.0", channels_, frequencyWidth);
    const Linear second = linear(weights, prefix + "mlp.2", channels_, channels_);
    const lm_ggml_tensor* alpha = weights.tensor(prefix + "mlp.3.alpha", {channels_});
    std::vector<double> frequencies(static_cast<std::size_t>(half));
    // Frequencies kept with the weights take precedence. Otherwise they fall geometrically from 1
    // towards 1/10000: with half = 4 they are 1, 0.1, 0.01 and 0.001.
    if (weights.contains(prefix + "freqs")) {
        const lm_ggml_tensor* stored = weights.tensor(prefix + "freqs", {half});
        for (std::int64_t index = 0; index < half; ++index) frequencies[index] = flowHeadData(stored)[index];
    } else {
        for (std::int64_t index = 0; index < half; ++index) {
            frequencies[index] = std::exp(-std::log(10000.0) * double(index) / double(half));
        }
    }
    std::vector<double> embedding(static_cast<std::size_t>(frequencyWidth));
    for (std::int64_t index = 0; index < half; ++index) {
        embedding[index] = std::cos(time * frequencies[index]);
        embedding[half + index] = std::sin(time * frequencies[index]);
    }
    std::vector<double> hidden = flowHeadLinear(first.weight, first.bias, embedding);
    // SiLU, written as x / (1 + exp(-x)), which equals x times its sigmoid.
    for (double& value : hidden) value = value / (1.0 + std::exp(-value));
    hidden = flowHeadLinear(second.weight, second.bias, hidden);
    double mean = 0.0;
    for (const double value : hidden) mean += value;
    mean /= double(hidden.size());
    double variance = 0.0;
    for (const double value : hidden) variance += (value - mean) * (value - mean);
    // The unbiased variance; the guard keeps a single channel from dividing by zero.
    variance /= double(hidden.size() > 1 ? hidden.size() - 1 : 1);
    std::vector<float> result(hidden.size());
    for (std::size_t index = 0; index < hidden.size(); ++index) {
        // The mean serves only the variance and is not subtracted here. Hidden values 1 and 3 have
        // variance 2, so they become about 0.71 and 2.12 before alpha scales them.
        result[index] = static_cast<float>(hidden[index] * flowHeadData(alpha)[index] / std::sqrt(variance + 1e-5));
    }
    return result;
}

std::vector<float> FlowHead::run(std::span<const float> condition, std::vector<float> noise, int threads) const {
    if (static_cast<std::int64_t>(condition.size()) != condition_ ||
        static_cast<std::int64_t>(noise.size()) != latent_) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    // An upper estimate of the floats one step's graph needs. A block's nodes produce 19 channel
    // widths, counted as 20, so new nodes in the block mean raising that factor. The last term
    // grows with the number of threads.
    const std::size_t workFloats =
        static_cast<std::size_t>(channels_) * (20 * blocks_.size() + 32) +
        static_cast<std::size_t>(condition_ + 4 * latent_) +
        static_cast<std::size_t>(threads + 1) * static_cast<std::size_t>(4 * channels_ + condition_);
    for (int step = 0; step < steps_; ++step) {
        EngineGraph graph(pocketGraphOptions(workFloats * sizeof(float) + (1u << 16)));
        lm_ggml_context* context = graph.context();
        lm_ggml_tensor* time = lm_ggml_set_name(graph.input(stepTimes_[static_cast<std::size_t>(step)], {channels_, 1}), "time");
        lm_ggml_tensor* row = lm_ggml_set_name(graph.input(condition, {condition_, 1}), "condition");
        // The latent as the steps before left it, which is why the graph is built anew each time
        // round.
        lm_ggml_tensor* latent = lm_ggml_set_name(graph.input(noise, {latent_, 1}), "latent");
        lm_ggml_tensor* embedded = lm_ggml_set_name(
            flowHeadApply(context, conditionEmbedding_.weight, conditionEmbedding_.bias, row), "cond_embed");
        lm_ggml_tensor* y = lm_ggml_set_name(lm_ggml_add(context, time, embedded), "y");
        lm_ggml_tensor* activeY = lm_ggml_set_name(lm_ggml_silu(context, y), "y.silu");
        lm_ggml_tensor* x =
            lm_ggml_set_name(flowHeadApply(context, inputProjection_.weight, inputProjection_.bias, latent), "input_proj");
        for (std::size_t index = 0; index < blocks_.size(); ++index) {
            const Block& block = blocks_[index];
            const auto named = [&](lm_ggml_tensor* tensor, const char* node) {
                return lm_ggml_format_name(tensor, "res_blocks.%zu.%s", index, node);
            };
            // The joined row holds shift, scale and gate in that order, read below as parts 0, 1
            // and 2; the order must match the weights.
            lm_ggml_tensor* joined =
                named(flowHeadApply(context, block.modulation.weight, block.modulation.bias, activeY), "adaLN_modulation");
            // lm_ggml_norm has no learned parameters, so in_ln's weight and bias are applied by
            // hand. The epsilon is 1e-6 here, not the end head's 1e-5.
            lm_ggml_tensor* h = named(
                lm_ggml_add(context, lm_ggml_mul(context, lm_ggml_norm(context, x, 1e-6f), block.normed.weight),
                            block.normed.bias),
                "in_ln");
            h = named(flowHeadModulate(context, h, flowHeadPart(context, joined, channels_, 0),
                                       flowHeadPart(context, joined, channels_, 1)),
                      "modulated");
            h = named(lm_ggml_silu(context, flowHeadApply(context, block.first.weight, block.first.bias, h)), "mlp.0");
            h = named(flowHeadApply(context, block.second.weight, block.second.bias, h), "mlp.2");
            // The gate scales the block's contribution for each channel; where it is 0, x passes
            // through unchanged.
            x = lm_ggml_add(context, x, lm_ggml_mul(context, h, flowHeadPart(context, joined, channels_, 2)));
            lm_ggml_format_name(x, "res_blocks.%zu", index);
        }
        lm_ggml_tensor* joined = lm_ggml_set_name(
            flowHeadApply(context, finalModulation_.weight, finalModulation_.bias, activeY), "final_layer.adaLN_modulation");
        // The final norm has no learned weight or bias; its only shift and scale come from the
        // modulation row.
        x = flowHeadModulate(context, lm_ggml_norm(context, x, 1e-6f), flowHeadPart(context, joined, channels_, 0),
                             flowHeadPart(context, joined, channels_, 1));
        lm_ggml_set_name(x, "final_layer.modulated");
        lm_ggml_tensor* velocity =
            lm_ggml_set_name(flowHeadApply(context, finalLinear_.weight, finalLinear_.bias, x), "final_layer.linear");
        graph.compute({velocity}, threads);
        const std::vector<float> change = EngineGraph::read(velocity);
        // With four steps, a velocity of 2 moves a latent value by 0.5 in each step; with one step
        // it is added whole.
        for (std::size_t index = 0; index < noise.size(); ++index) noise[index] += change[index] / float(steps_);
    }
    return noise;
}

}  // namespace auren
