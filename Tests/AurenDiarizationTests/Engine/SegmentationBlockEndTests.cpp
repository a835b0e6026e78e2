/*
 * Compares two implementations of a SincNet block's end, one built from ggml operations and one a
 * custom kernel, with each other and with a plain double-precision calculation. The first test
 * covers the ordinary ends through runEnd(); the second covers the first block's end, which also
 * scales, shifts and rectifies rows shared between windows. In both, a graph is built for one
 * form, computed and read back as flat floats. The reference loops index that layout directly:
 * channel runs fastest, then frame, then window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SegmentationBlockEnd.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "Support/NormalValues.hpp"

#include <ggml.h>

namespace auren {
namespace SegmentationBlockEndTests {

using Form = SegmentationBlockEnd::Form;

// Builds a new graph per call, so the two forms share nothing but the block end and the input. The
// pooled frame count goes out through `pooledFrames` for the caller to check.
std::vector<float> runEnd(const SegmentationBlockEnd& end, Form form, const std::vector<float>& input,
                          std::int64_t frames, std::int64_t windows, std::int64_t& pooledFrames) {
    EngineGraph graph({});
    lm_ggml_tensor* x = graph.input(input, {end.channels(), frames, windows});
    // Declared beside the graph so that it stays in scope until compute() has returned.
    SegmentationBlockEnd::Claims claims;
    lm_ggml_tensor* output = end.apply(graph.context(), x, form, claims);
    // ggml fixes a tensor's shape when the operation is recorded, so the sizes can be checked
    // before anything is computed.
    EXPECT_EQ(output->ne[0], end.channels());
    EXPECT_EQ(output->ne[2], windows);
    pooledFrames = output->ne[1];
    graph.compute({output}, 2);
    return EngineGraph::read(output);
}

// Both forms of the ends of the real network's second and third SincNet
// blocks (60 channels after convolutions of 5 taps, over a 10 s window:
// 5321 and 1769 frames in), two windows, and a ragged case (frames not a
// multiple of the pool, channels past one group): within 1e-4 of each other
// and of the pool, norm and leaky ReLU in double precision.
TEST(SegmentationBlockEndTest, ggmlsOperationsMatchTheCustomKernelOnTheNetworksShapes) {
    struct Case {
        const char* name;
        std::int64_t channels;
        std::int64_t frames;
    };
    const Case cases[] = {{"sincnet.1", 60, 5321}, {"sincnet.2", 60, 1769}, {"ragged", 130, 50}};
    constexpr std::int64_t windows = 2;
    // Advances with each draw, so scale, shift and input come from different seeds yet are the
    // same in every run.
    unsigned seed = 7;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto scale = testsupport::normalValues(static_cast<std::size_t>(each.channels), seed++, 1.0f, 0.2f);
        const auto shift = testsupport::normalValues(static_cast<std::size_t>(each.channels), seed++, 0.0f, 0.1f);
        const SegmentationBlockEnd end({each.name, scale, shift});
        const auto input = testsupport::normalValues(static_cast<std::size_t>(each.channels * each.frames * windows), seed++, 0.3f, 1.0f);
        std::int64_t ggmlFrames = 0, customFrames = 0;
        const auto ggml = runEnd(end, Form::ggml, input, each.frames, windows, ggmlFrames);
        const auto custom = runEnd(end, Form::custom, input, each.frames, windows, customFrames);
        // Only full groups of three count: 50 frames give 47 / 3 + 1 = 16, and frames 48 and 49
        // are dropped.
        const std::int64_t pooled = (each.frames - 3) / 3 + 1;
        ASSERT_EQ(ggmlFrames, pooled);
        ASSERT_EQ(customFrames, pooled);
        ASSERT_EQ(ggml.size(), custom.size());
        for (std::size_t index = 0; index < ggml.size(); ++index) {
            // Absolute up to magnitude 1 and relative above it: 0.001 may be off by 1e-4, 5 by
            // 5e-4. A purely relative bound would be too strict around zero.
            ASSERT_NEAR(ggml[index], custom[index], 1e-4 * std::max(1.0f, std::fabs(custom[index]))) << "at " << index;
        }
        // The reference: window 1, every channel.
        const std::int64_t window = 1;
        for (std::int64_t channel = 0; channel < each.channels; ++channel) {
            std::vector<double> tops(static_cast<std::size_t>(pooled));
            for (std::int64_t frame = 0; frame < pooled; ++frame) {
                // Lies far below the drawn inputs, so the first of the three values replaces it.
                double top = -1e30;
                for (std::int64_t k = 0; k < 3; ++k) {
                    top = std::max<double>(top, input[static_cast<std::size_t>(
                                                    (window * each.frames + frame * 3 + k) * each.channels + channel)]);
                }
                tops[static_cast<std::size_t>(frame)] = top;
            }
            // Mean and variance belong to one channel of one window, taken over its pooled frames.
            // The variance divides by the frame count, not by one less.
            double mean = 0, variance = 0;
            for (const double top : tops) mean += top / static_cast<double>(pooled);
            for (const double top : tops) variance += (top - mean) * (top - mean) / static_cast<double>(pooled);
            for (std::int64_t frame = 0; frame < pooled; ++frame) {
                // The 1e-5 sits under the root, added to the variance, so a constant channel does
                // not divide by zero. Adding it to the root instead would change the results.
                double value = (tops[static_cast<std::size_t>(frame)] - mean) / std::sqrt(variance + 1e-5) *
                                   scale[static_cast<std::size_t>(channel)] +
                               shift[static_cast<std::size_t>(channel)];
                // The leak comes last, after scale and shift: -2 becomes -0.02.
                if (value < 0) value *= 0.01;
                // The output has `pooled` frames per window, so its stride differs from the
                // input's `each.frames`.
                const auto at = static_cast<std::size_t>((window * pooled + frame) * each.channels + channel);
                ASSERT_NEAR(ggml[at], value, 1e-4 * std::max(1.0, std::fabs(value))) << "channel " << channel;
            }
        }
    }
}

// Both forms of the first block's end over the sinc filters' rows (80
// channels, 15975 rows of a 10 s window, 5325 pooled frames), for two
// windows that share rows (the second 500 rows on, scales and shifts of
// their own): within 1e-4 of each other and of |scale · value + shift|,
// pool, norm and leaky ReLU in double precision.
TEST(SegmentationBlockEndTest, ggmlsOperationsMatchTheCustomKernelOnTheSincFiltersRows) {
    constexpr std::int64_t channels = 80, frames = 5325, windows = 2;
    const std::vector<std::int64_t> firstRows = {0, 500};
    // Enough rows for the later window: 500 + 15975 = 16475. The first window reads rows 0 to
    // 15974 and the second rows 500 to 16474, so most rows are used twice under different scales
    // and shifts.
    const std::int64_t rows = firstRows.back() + 15975;
    const auto scale = testsupport::normalValues(static_cast<std::size_t>(channels), 21, 1.0f, 0.2f);
    const auto shift = testsupport::normalValues(static_cast<std::size_t>(channels), 22, 0.0f, 0.1f);
    const SegmentationBlockEnd end({"sincnet.0", scale, shift});
    const auto input = testsupport::normalValues(static_cast<std::size_t>(channels * rows), 23, 0.0f, 1.0f);
    const std::vector<float> scales = {0.7f, 1.9f};
    const auto shifts = testsupport::normalValues(static_cast<std::size_t>(channels * windows), 24, 0.0f, 0.5f);
    std::vector<std::vector<float>> outputs;
    // This order decides the positions in `outputs`: ggml first, custom second.
    for (const auto form : {Form::ggml, Form::custom}) {
        EngineGraph graph({});
        // The rows go in once, with a third size of 1; the output still has one slice per window.
        lm_ggml_tensor* x = graph.input(input, {channels, rows, 1});
        // The tensor slot starts as null because a tensor belongs to one graph, and each form gets
        // a new one.
        SegmentationBlockEnd::SincWindows sinc{firstRows, scales, shifts, nullptr, frames};
        // The same shifts as a tensor. The size of 1 in the middle lets one value per channel and
        // window apply to all rows of that window.
        sinc.shiftTensor = graph.input(shifts, {channels, 1, windows});
        SegmentationBlockEnd::Claims claims;
        lm_ggml_tensor* output = end.applySinc(graph.context(), x, sinc, form, claims);
        EXPECT_EQ(output->ne[0], channels);
        EXPECT_EQ(output->ne[1], frames);
        EXPECT_EQ(output->ne[2], windows);
        graph.compute({output}, 2);
        outputs.push_back(EngineGraph::read(output));
    }
    const auto& ggml = outputs[0];
    const auto& custom = outputs[1];
    // The sizes are asserted before the loops below index both vectors.
    ASSERT_EQ(ggml.size(), static_cast<std::size_t>(channels * frames * windows));
    ASSERT_EQ(custom.size(), ggml.size());
    // The worst differences are collected and checked once at the end, rather than with an
    // assertion for each of the 80 * 5325 * 2 = 852000 values.
    double between = 0, worst = 0;
    for (std::size_t index = 0; index < ggml.size(); ++index) {
        between = std::max(between, std::fabs(static_cast<double>(ggml[index]) - custom[index]) /
                                        std::max(1.0, std::fabs(static_cast<double>(custom[index]))));
    }
    EXPECT_LE(between, 1e-4);
    for (std::int64_t window = 0; window < windows; ++window) {
        const auto at = static_cast<std::size_t>(window);
        for (std::int64_t channel = 0; channel < channels; ++channel) {
            std::vector<double> tops(static_cast<std::size_t>(frames));
            double sum = 0;
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                double top = -1e30;
                for (std::int64_t k = 0; k < 3; ++k) {
                    const double value =
                        input[static_cast<std::size_t>((firstRows[at] + frame * 3 + k) * channels + channel)];
                    // Scale, shift and absolute value come before the maximum. With scale 1 and
                    // shift 0, the values -3, 1, 2 pool to 3; taking the maximum first would give
                    // 2. The scale is per window, the shift per window and channel.
                    top = std::max(top, std::fabs(scales[at] * value +
                                                  shifts[static_cast<std::size_t>(window * channels + channel)]));
                }
                tops[static_cast<std::size_t>(frame)] = top;
                sum += top;
            }
            const double mean = sum / frames;
            double squares = 0;
            for (const double top : tops) squares += (top - mean) * (top - mean);
            // One factor per channel and window, computed once for the frames below; the same 1e-5
            // goes under the root as in the other test.
            const double inverse = 1.0 / std::sqrt(squares / frames + 1e-5);
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                double value = (tops[static_cast<std::size_t>(frame)] - mean) * inverse *
                                   scale[static_cast<std::size_t>(channel)] +
                               shift[static_cast<std::size_t>(channel)];
                if (value < 0) value *= 0.01;
                const auto index = static_cast<std::size_t>((window * frames + frame) * channels + channel);
                // Only the ggml form is measured against the reference; the custom form is tied to
                // it through `between`.
                worst = std::max(worst, std::fabs(ggml[index] - value) / std::max(1.0, std::fabs(value)));
            }
        }
    }
    EXPECT_LE(worst, 1e-4);
}

}  // namespace SegmentationBlockEndTests
}  // namespace auren
