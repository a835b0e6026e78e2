/*
 * Computes the flow model's transformer layer, flow head and sampling in double precision, reading
 * weights by name from the same in-memory tensors that tests write to a model file. The small
 * functions at the top are the building blocks of the larger ones. transformerLayer keeps its
 * history in the key and value matrices that the caller passes in, and the other functions keep no
 * state. flowSample calls flowVelocity once per step, which embeds the two times, mixes them with
 * the condition and lets the result steer each block.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "TinyPocketModel.hpp"

namespace auren {
namespace FlowReference {

// Plain double-precision forms of the flow model's blocks, written from
// their definitions, one loop at a time.
using Matrix = std::vector<std::vector<double>>;

// Widens the stored floats to double. A name that is not in the map throws from `at`, so a
// misspelt tensor name cannot pass as zeros.
inline std::vector<double> tensorValues(const TinyPocketModel::Tensors& tensors, const std::string& name) {
    const auto& tensor = tensors.at(name);
    return {tensor.values.begin(), tensor.values.end()};
}

// y = W x for W of [out, in] row-major.
inline std::vector<double> linear(const TinyPocketModel::Tensors& tensors, const std::string& name,
                                  const std::vector<double>& x) {
    // The row stride is x.size(), so x must be exactly as long as the weight's second dimension.
    // Only the output count is taken from the shape.
    const auto& tensor = tensors.at(name);
    const std::size_t out = static_cast<std::size_t>(tensor.shape[0]);
    std::vector<double> y(out, 0.0);
    for (std::size_t row = 0; row < out; ++row) {
        for (std::size_t column = 0; column < x.size(); ++column) {
            y[row] += static_cast<double>(tensor.values[row * x.size() + column]) * x[column];
        }
    }
    return y;
}

inline std::vector<double> layerNorm(const std::vector<double>& x, const std::vector<double>& weight,
                                     const std::vector<double>& bias, double epsilon) {
    double mean = 0.0;
    for (const double value : x) mean += value;
    mean /= static_cast<double>(x.size());
    double variance = 0.0;
    for (const double value : x) variance += (value - mean) * (value - mean);
    // Divides by n, not n - 1: for {1, 3} the mean is 2 and the variance 1, which gives about -1
    // and 1.
    variance /= static_cast<double>(x.size());
    std::vector<double> y(x.size());
    for (std::size_t index = 0; index < x.size(); ++index) {
        // The epsilon sits inside the root, so a row of equal values gives zeros instead of a
        // division by zero.
        const double normed = (x[index] - mean) / std::sqrt(variance + epsilon);
        // An empty weight means a norm without learned scale and shift, and the bias is then not
        // read. The flow head's final layer uses this form.
        y[index] = weight.empty() ? normed : normed * weight[index] + bias[index];
    }
    return y;
}

// Rotates adjacent pairs of each head's part of `x` for `position`.
inline std::vector<double> rotate(std::vector<double> x, std::size_t heads, double position, double maxPeriod) {
    // Each head is rotated by itself with the same set of frequencies, starting again from pair 0.
    const std::size_t headWidth = x.size() / heads;
    for (std::size_t head = 0; head < heads; ++head) {
        for (std::size_t pair = 0; pair < headWidth / 2; ++pair) {
            // The frequency falls from 1 at pair 0. With a head width of 16 and a period of 10000,
            // pair 4 has 10000^(-0.5) = 0.01, so at position 100 it turns by 1 radian. Position 0
            // leaves x unchanged.
            const double frequency =
                std::pow(maxPeriod, -2.0 * static_cast<double>(pair) / static_cast<double>(headWidth));
            const double angle = position * frequency;
            double& real = x[head * headWidth + 2 * pair];
            double& imaginary = x[head * headWidth + 2 * pair + 1];
            // The new real part is held back because the imaginary part below still needs the old
            // one.
            const double newReal = real * std::cos(angle) - imaginary * std::sin(angle);
            imaginary = real * std::sin(angle) + imaginary * std::cos(angle);
            real = newReal;
        }
    }
    return x;
}

// One transformer layer over `rows`, after the given (rotated) keys and
// values; appends the rows' keys and values to them.
inline Matrix transformerLayer(const TinyPocketModel::Tensors& tensors, const std::string& prefix, const Matrix& rows,
                               std::size_t heads, Matrix& keys, Matrix& values, std::size_t window = 0) {
    const std::size_t width = rows.front().size();
    const std::size_t headWidth = width / heads;
    // Layer scales are optional: if the tensor is absent, x passes through unchanged, so one
    // function serves layers with and without them.
    const auto scale = [&](const std::string& name, std::vector<double> x) {
        if (tensors.count(prefix + name) == 0) return x;
        const auto factors = tensorValues(tensors, prefix + name);
        for (std::size_t index = 0; index < x.size(); ++index) x[index] *= factors[index];
        return x;
    };
    Matrix queries;
    for (const auto& row : rows) {
        const auto normed = layerNorm(row, tensorValues(tensors, prefix + "norm1.weight"),
                                      tensorValues(tensors, prefix + "norm1.bias"), 1e-5);
        // One projection yields queries, keys and values side by side, each `width` long. For
        // width 32, queries are 0 to 31, keys 32 to 63 and values 64 to 95.
        const auto joined = linear(tensors, prefix + "self_attn.in_proj.weight", normed);
        // The position is the number of keys held so far, so it must be read before this row's key
        // is pushed. After 4 cached rows the first new row gets position 4.
        const double position = static_cast<double>(keys.size());
        queries.push_back(rotate({joined.begin(), joined.begin() + static_cast<long>(width)}, heads, position, 1e4));
        keys.push_back(
            rotate({joined.begin() + static_cast<long>(width), joined.begin() + static_cast<long>(2 * width)}, heads,
                   position, 1e4));
        // Values are not rotated; position enters only through queries and keys.
        values.push_back({joined.begin() + static_cast<long>(2 * width), joined.end()});
    }
    // By now the keys include those of the new rows, so their count is taken off to get the number
    // held before the call.
    const std::size_t cached = keys.size() - rows.size();
    Matrix output;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::vector<double> attended(width, 0.0);
        for (std::size_t head = 0; head < heads; ++head) {
            // A row sees the cached keys, the new rows before it and itself, but no later row.
            // With 4 cached, row 1 sees 6 keys, 0 to 5.
            const std::size_t seen = cached + row + 1;
            // A window of 3 narrows those 6 to keys 3, 4 and 5. A window of 0 means no limit.
            const std::size_t firstKey = window > 0 && seen > window ? seen - window : 0;
            // Keys before the window keep minus infinity, whose exponential is 0, so they add
            // nothing to the total below.
            std::vector<double> scores(seen, -INFINITY);
            double largest = -INFINITY;
            for (std::size_t key = firstKey; key < seen; ++key) {
                double dot = 0.0;
                for (std::size_t index = 0; index < headWidth; ++index) {
                    dot += queries[row][head * headWidth + index] * keys[key][head * headWidth + index];
                }
                scores[key] = dot / std::sqrt(static_cast<double>(headWidth));
                largest = std::max(largest, scores[key]);
            }
            double total = 0.0;
            // Taking off the largest score does not change the softmax but keeps the exponents at
            // or below 0. The best key gives exactly 1, so nothing overflows and the total is
            // never 0. Scores are replaced by their exponentials in the same pass.
            for (double& score : scores) total += (score = std::exp(score - largest));
            for (std::size_t key = firstKey; key < seen; ++key) {
                for (std::size_t index = 0; index < headWidth; ++index) {
                    attended[head * headWidth + index] += scores[key] / total * values[key][head * headWidth + index];
                }
            }
        }
        auto middle = scale("layer_scale_1.scale", linear(tensors, prefix + "self_attn.out_proj.weight", attended));
        // The input row is added back before the second norm, so the feed-forward half works on
        // the sum and not on the attention output alone.
        for (std::size_t index = 0; index < width; ++index) middle[index] += rows[row][index];
        auto inner = linear(tensors, prefix + "linear1.weight",
                            layerNorm(middle, tensorValues(tensors, prefix + "norm2.weight"),
                                      tensorValues(tensors, prefix + "norm2.bias"), 1e-5));
        // The exact GELU with erf, not the tanh approximation: an input of 1 gives about 0.841.
        for (double& value : inner) value = 0.5 * value * (1.0 + std::erf(value / std::sqrt(2.0)));
        auto update = scale("layer_scale_2.scale", linear(tensors, prefix + "linear2.weight", inner));
        for (std::size_t index = 0; index < width; ++index) middle[index] += update[index];
        output.push_back(middle);
    }
    return output;
}

inline std::vector<double> linearWithBias(const TinyPocketModel::Tensors& tensors, const std::string& name,
                                          const std::vector<double>& x) {
    // Takes the name without its suffix and needs both a weight and a bias tensor under it.
    auto y = linear(tensors, name + ".weight", x);
    const auto bias = tensorValues(tensors, name + ".bias");
    for (std::size_t index = 0; index < y.size(); ++index) y[index] += bias[index];
    return y;
}

inline std::vector<double> silu(std::vector<double> x) {
    // This is x times its sigmoid: 0 stays 0, and large negative values go towards 0.
    for (double& value : x) value = value / (1.0 + std::exp(-value));
    return x;
}

inline std::vector<double> timeEmbedding(const TinyPocketModel::Tensors& tensors, const std::string& prefix,
                                         double time) {
    // The input width of the first linear layer sets the embedding size. A width of 16 gives 8
    // frequencies, each used once for a cosine and once for a sine.
    const std::size_t half = static_cast<std::size_t>(tensors.at(prefix + "mlp.0.weight").shape[1] / 2);
    std::vector<double> embedding(2 * half);
    for (std::size_t index = 0; index < half; ++index) {
        // The frequencies are always computed here, even if the tensors hold stored ones. With 8
        // of them, index 4 gives exp(-ln(10000) / 2) = 0.01.
        const double frequency = std::exp(-std::log(10000.0) * static_cast<double>(index) / static_cast<double>(half));
        // All cosines come first and then all sines; they are not interleaved.
        embedding[index] = std::cos(time * frequency);
        embedding[half + index] = std::sin(time * frequency);
    }
    auto hidden = linearWithBias(tensors, prefix + "mlp.2", silu(linearWithBias(tensors, prefix + "mlp.0", embedding)));
    double mean = 0.0;
    for (const double value : hidden) mean += value;
    mean /= static_cast<double>(hidden.size());
    double variance = 0.0;
    for (const double value : hidden) variance += (value - mean) * (value - mean);
    // This variance divides by n - 1, unlike the one in layerNorm, so the layer needs at least two
    // outputs.
    variance /= static_cast<double>(hidden.size() - 1);
    const auto alpha = tensorValues(tensors, prefix + "mlp.3.alpha");
    // The values are scaled by alpha over the deviation, but the mean is not taken off them. It
    // serves only to find the variance, so layerNorm cannot replace these lines.
    for (std::size_t index = 0; index < hidden.size(); ++index)
        hidden[index] *= alpha[index] / std::sqrt(variance + 1e-5);
    return hidden;
}

// Cuts out the slice at `index` when slices of `width` lie end to end: width 16 and index 2 give
// elements 32 to 47.
inline std::vector<double> part(const std::vector<double>& joined, std::size_t width, std::size_t index) {
    return {joined.begin() + static_cast<long>(index * width), joined.begin() + static_cast<long>((index + 1) * width)};
}

inline std::vector<double> modulate(std::vector<double> x, const std::vector<double>& shift,
                                    const std::vector<double>& scale) {
    // The scale is an offset from 1, so zero scale and zero shift leave x as it is.
    for (std::size_t index = 0; index < x.size(); ++index) x[index] = x[index] * (1.0 + scale[index]) + shift[index];
    return x;
}

// The flow head's velocity from s to t at latent x for the condition row.
inline std::vector<double> flowVelocity(const TinyPocketModel::Tensors& tensors, const std::string& prefix,
                                        const std::vector<double>& condition, double s, double t,
                                        const std::vector<double>& latent) {
    // The two times have embedders with weights of their own, so swapping s and t changes the
    // result.
    const auto start = timeEmbedding(tensors, prefix + "time_embed.0.", s);
    const auto end = timeEmbedding(tensors, prefix + "time_embed.1.", t);
    auto y = linearWithBias(tensors, prefix + "cond_embed", condition);
    // The mean of the two time embeddings is added to the embedded condition. This one vector y
    // then steers all the blocks and the final layer.
    for (std::size_t index = 0; index < y.size(); ++index) y[index] += (start[index] + end[index]) / 2.0;
    const std::size_t channels = y.size();
    auto x = linearWithBias(tensors, prefix + "input_proj", latent);
    // The number of blocks is not passed in: the loop stops at the first number without a tensor,
    // so blocks must be numbered from 0 without gaps.
    for (int block = 0; tensors.count(prefix + "res_blocks." + std::to_string(block) + ".in_ln.weight") != 0; ++block) {
        const std::string name = prefix + "res_blocks." + std::to_string(block) + ".";
        // The projection gives three slices of `channels` values: shift, scale and gate, in that
        // order.
        const auto joined = linearWithBias(tensors, name + "adaLN_modulation.1", silu(y));
        auto h = modulate(layerNorm(x, tensorValues(tensors, name + "in_ln.weight"),
                                    tensorValues(tensors, name + "in_ln.bias"), 1e-6),
                          part(joined, channels, 0), part(joined, channels, 1));
        h = linearWithBias(tensors, name + "mlp.2", silu(linearWithBias(tensors, name + "mlp.0", h)));
        const auto gate = part(joined, channels, 2);
        // The gate weighs the block's output element by element before it is added to x; a gate of
        // 0 leaves x unchanged.
        for (std::size_t index = 0; index < channels; ++index) x[index] += gate[index] * h[index];
    }
    // The final layer has only shift and scale, with no gate and no residual sum.
    const auto joined = linearWithBias(tensors, prefix + "final_layer.adaLN_modulation.1", silu(y));
    x = modulate(layerNorm(x, {}, {}, 1e-6), part(joined, channels, 0), part(joined, channels, 1));
    return linearWithBias(tensors, prefix + "final_layer.linear", x);
}

// Equal steps from 0 to 1 from the given noise.
inline std::vector<double> flowSample(const TinyPocketModel::Tensors& tensors, const std::string& prefix,
                                      const std::vector<double>& condition, std::vector<double> latent, int steps) {
    for (int step = 0; step < steps; ++step) {
        // Two steps go from 0 to 0.5 and from 0.5 to 1. The cast to double comes before the
        // division, since integers would give 0 for both start times.
        const auto velocity = flowVelocity(tensors, prefix, condition, static_cast<double>(step) / steps,
                                           static_cast<double>(step + 1) / steps, latent);
        // The velocity is complete before the latent changes, so all elements move from the same
        // point. Zero steps would return the noise as it came.
        for (std::size_t index = 0; index < latent.size(); ++index) latent[index] += velocity[index] / steps;
    }
    return latent;
}

}  // namespace FlowReference
}  // namespace auren
