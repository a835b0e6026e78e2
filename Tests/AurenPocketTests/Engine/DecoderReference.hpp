/*
 * Computes the decoder's convolutions and activation with plain loops in double precision, as
 * expected values for tests. Each function takes a whole signal and returns a new one, so nothing
 * is carried between calls and results can be chained in any order. Both convolutions read the
 * channel and frame counts from the input, which must have at least one channel.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace auren {
namespace DecoderReference {

// Whole-sequence double-precision forms of the decoder's layers, written
// from their definitions. Signals are [channels][frames].
using Signal = std::vector<std::vector<double>>;

// Causal convolution: weight [outputs, inputs, kernel], zeros before the start.
inline Signal causalConv(const Signal& input, const std::vector<float>& weight, const std::vector<float>& bias,
                         std::int64_t outputs, std::int64_t kernel, std::int64_t dilation) {
    const auto inputs = static_cast<std::int64_t>(input.size());
    const auto frames = static_cast<std::int64_t>(input.front().size());
    Signal output(static_cast<std::size_t>(outputs), std::vector<double>(static_cast<std::size_t>(frames)));
    for (std::int64_t out = 0; out < outputs; ++out) {
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            // An empty bias vector means the layer has none.
            double sum = bias.empty() ? 0.0 : bias[out];
            for (std::int64_t in = 0; in < inputs; ++in) {
                for (std::int64_t tap = 0; tap < kernel; ++tap) {
                    // The last tap reads the current frame and earlier taps reach back. With
                    // kernel 3 and dilation 2, frame 5 reads frames 1, 3 and 5, while frame 1
                    // reads only itself because the others fall before the start.
                    const std::int64_t source = frame - (kernel - 1 - tap) * dilation;
                    if (source >= 0) sum += weight[(out * inputs + in) * kernel + tap] * input[in][source];
                }
            }
            output[out][frame] = sum;
        }
    }
    return output;
}

// Transposed convolution: weight [inputs, outputs / groups, kernel]; the full
// output with its last (kernel - stride) frames trimmed.
inline Signal transposedConv(const Signal& input, const std::vector<float>& weight, const std::vector<float>& bias,
                             std::int64_t outputs, std::int64_t kernel, std::int64_t stride, std::int64_t groups) {
    const auto inputs = static_cast<std::int64_t>(input.size());
    const auto frames = static_cast<std::int64_t>(input.front().size());
    const std::int64_t perGroupIn = inputs / groups;
    const std::int64_t perGroupOut = outputs / groups;
    Signal full(static_cast<std::size_t>(outputs),
                std::vector<double>(static_cast<std::size_t>((frames - 1) * stride + kernel), 0.0));
    for (std::int64_t in = 0; in < inputs; ++in) {
        for (std::int64_t local = 0; local < perGroupOut; ++local) {
            // Input channels of one group feed only that group's outputs. With 4 inputs, 6 outputs
            // and 2 groups, input 3 is in group 1 and adds to outputs 3 to 5.
            const std::int64_t out = (in / perGroupIn) * perGroupOut + local;
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                for (std::int64_t tap = 0; tap < kernel; ++tap) {
                    full[out][frame * stride + tap] +=
                        weight[(in * perGroupOut + local) * kernel + tap] * input[in][frame];
                }
            }
        }
    }
    for (std::int64_t out = 0; out < outputs; ++out) {
        // Three frames with stride 2 and kernel 4 give 8 full frames, cut here to 6. The cut
        // relies on kernel being at least stride.
        full[out].resize(static_cast<std::size_t>(frames * stride));
        if (!bias.empty()) {
            for (double& value : full[out]) value += bias[out];
        }
    }
    return full;
}

inline Signal elu(Signal signal) {
    for (auto& channel : signal) {
        // expm1 keeps precision for values just below zero.
        for (double& value : channel) value = value > 0.0 ? value : std::expm1(value);
    }
    return signal;
}

}  // namespace DecoderReference
}  // namespace auren
