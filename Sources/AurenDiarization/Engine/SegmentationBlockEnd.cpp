/*
 * Ends a network block by max-pooling, normalizing and rectifying its channels, either as a chain
 * of ggml operations or as one custom node. apply and applySinc run while the graph is built and
 * leave pointers in the Claims. When the graph computes, each thread works through tasks of one
 * window and one channel group, fills a Group and hands it to endGroup, which picks the kernel.
 * Tasks write separate channels of the output, so the threads share only the claims and data they
 * read. The block must therefore not be moved between building the graph and the end of its
 * computation.
 */
#include "AurenDiarization/Engine/SegmentationBlockEnd.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/VectorKernel.hpp"
#include "AurenGgml/CustomOperation.hpp"

#include <ggml.h>

namespace auren {

namespace {

// Both forms use these two constants, so their results agree up to rounding.
constexpr double blockEndNormEpsilon = 1e-5;
constexpr float blockEndLeakySlope = 0.01f;

// Three passes over one group: pool and sum, then squared deviations, then scale, shift and
// rectify in place. The group may hold at most channelGroup channels, the size of the arrays on
// the stack, and needs at least one frame, as the sums are divided by the frames. Inlining is
// forced so that the AVX2 wrapper below compiles this body for its own target, and `sinc` is a
// template parameter so that the innermost loop has no test of it.
template <bool sinc>
[[gnu::always_inline]] inline void blockEndGroup(const SegmentationBlockEnd::Group& group, const float* normScale,
                                                 const float* normShift) {
    constexpr std::int64_t size = SegmentationBlockEnd::channelGroup;
    constexpr std::int64_t pool = SegmentationBlockEnd::poolSize;
    const std::int64_t frames = group.frames, channels = group.channels, first = group.firstChannel;
    const std::int64_t count = group.groupChannels;
    // Sums in double keep rounding errors from building up over thousands of frames.
    double sums[size] = {};
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        float top[size];
        for (std::int64_t k = 0; k < pool; ++k) {
            // Pooled frame 2 reads rows 6, 7 and 8. One or two rows left over at a window's end
            // are not read.
            const float* row = group.rows + (frame * pool + k) * channels + first;
            for (std::int64_t channel = 0; channel < count; ++channel) {
                float value = row[channel];
                // The absolute value comes before the maximum, so of -5 and 3 the pool keeps 5.
                // `row` and `shifts` both start at the group's first channel.
                if constexpr (sinc) value = std::fabs(group.scale * value + group.shifts[channel]);
                // The first row of each pool fills `top`, which starts uninitialized.
                top[channel] = k == 0 ? value : std::max(top[channel], value);
            }
        }
        float* to = group.pooled + frame * channels + first;
        for (std::int64_t channel = 0; channel < count; ++channel) {
            to[channel] = top[channel];
            sums[channel] += top[channel];
        }
    }
    // The deviations need the finished mean, hence a second pass, which reads the pooled frames
    // rather than the three times larger input.
    double means[size];
    double squares[size] = {};
    for (std::int64_t channel = 0; channel < count; ++channel) means[channel] = sums[channel] / static_cast<double>(frames);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const float* from = group.pooled + frame * channels + first;
        for (std::int64_t channel = 0; channel < count; ++channel) {
            const double deviation = from[channel] - means[channel];
            squares[channel] += deviation * deviation;
        }
    }
    float gains[size];
    float offsets[size];
    for (std::int64_t channel = 0; channel < count; ++channel) {
        // The epsilon inside the root keeps a constant channel finite: with variance 0 the inverse
        // is 1 / sqrt(1e-5), about 316.
        const double inverse = 1.0 / std::sqrt(squares[channel] / static_cast<double>(frames) + blockEndNormEpsilon);
        const double gain = inverse * normScale[channel];
        gains[channel] = static_cast<float>(gain);
        // Folds (x - mean) · inverse · scale + shift into x · gain + offset, one multiplication
        // and one addition a value. With mean 2, gain 0.5 and shift 1 the offset is 0, and x = 4
        // gives 2 either way.
        offsets[channel] = static_cast<float>(normShift[channel] - means[channel] * gain);
    }
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        float* to = group.pooled + frame * channels + first;
        for (std::int64_t channel = 0; channel < count; ++channel) {
            // Overwrites the pooled value, which no later step needs. A normalized -2 becomes
            // -0.02.
            const float value = to[channel] * gains[channel] + offsets[channel];
            to[channel] = value < 0 ? value * blockEndLeakySlope : value;
        }
    }
}

#if defined(__x86_64__)
// Only this function and what is inlined into it use AVX2 and FMA instructions, so it may be
// called only after the processor check in blockEndGroupBest.
template <bool sinc>
__attribute__((target("avx2,fma"))) void blockEndGroupAvx2(const SegmentationBlockEnd::Group& group,
                                                           const float* normScale, const float* normShift) {
    blockEndGroup<sinc>(group, normScale, normShift);
}
#endif

// Chooses at run time between two builds of the same loops; platforms other than x86-64 have just
// the plain one.
template <bool sinc>
void blockEndGroupBest(const SegmentationBlockEnd::Group& group, const float* normScale, const float* normShift) {
#if defined(__x86_64__)
    if (vectorKernelUsesAvx2(VectorKernel::best)) {
        blockEndGroupAvx2<sinc>(group, normScale, normShift);
        return;
    }
#endif
    blockEndGroup<sinc>(group, normScale, normShift);
}

// A custom node over [channels, frames, windows]: one task a window and group of channels.
void blockEndOperation(lm_ggml_tensor* out, int ith, int nth, const SegmentationBlockEnd::Claims& claims) {
    const lm_ggml_tensor* in = out->src[0];
    const auto* input = static_cast<const float*>(in->data);
    auto* output = static_cast<float*>(out->data);
    const std::int64_t channels = out->ne[0], frames = out->ne[1], windows = out->ne[2];
    constexpr std::int64_t size = SegmentationBlockEnd::channelGroup;
    // Rounded up: 60 channels make one group, 130 make two.
    const std::int64_t groups = (channels + size - 1) / size;
    PanelMatrix::forShare(windows * groups, claims.share(ith, nth), [&](std::int64_t task) {
        // `shifts` stays null here, which makes endGroup take the kernel without the affine map.
        SegmentationBlockEnd::Group group;
        // Groups count fastest: with two groups a window, task 5 is window 2, group 1.
        const std::int64_t window = task / groups;
        group.firstChannel = (task % groups) * size;
        // The last group may be short: of 130 channels, group 1 starts at 128 and has 2.
        group.groupChannels = std::min(channels, group.firstChannel + size) - group.firstChannel;
        // Windows are stepped by the input's own row count, not by frames · poolSize. With 1769
        // rows in, 589 frames use 1767 of them, and a step of 1767 would start window 1 two rows
        // early.
        group.rows = input + window * in->ne[1] * channels;
        group.pooled = output + window * frames * channels;
        group.frames = frames;
        group.channels = channels;
        claims.block->endGroup(group);
    });
}

// The first block's custom node over the sinc filters' rows: one task a
// window and group of channels.
void blockEndSincOperation(lm_ggml_tensor* out, int ith, int nth, const SegmentationBlockEnd::Claims& claims) {
    const auto& sinc = *claims.sinc;
    const auto* input = static_cast<const float*>(out->src[0]->data);
    auto* output = static_cast<float*>(out->data);
    const std::int64_t channels = out->ne[0], frames = out->ne[1], windows = out->ne[2];
    constexpr std::int64_t size = SegmentationBlockEnd::channelGroup;
    const std::int64_t groups = (channels + size - 1) / size;
    PanelMatrix::forShare(windows * groups, claims.share(ith, nth), [&](std::int64_t task) {
        const std::int64_t window = task / groups;
        SegmentationBlockEnd::Group group;
        group.firstChannel = (task % groups) * size;
        group.groupChannels = std::min(channels, group.firstChannel + size) - group.firstChannel;
        // Each window starts at its own row of the shared input, so windows may overlap there,
        // while their outputs lie one after the other.
        group.rows = input + sinc.firstRows[static_cast<std::size_t>(window)] * channels;
        group.pooled = output + window * frames * channels;
        group.frames = frames;
        group.channels = channels;
        group.scale = sinc.scales[static_cast<std::size_t>(window)];
        // Moved on to the group's first channel because the kernel indexes the shifts from 0
        // within the group.
        group.shifts = sinc.shifts.data() + window * channels + group.firstChannel;
        claims.block->endGroup(group);
    });
}

}  // namespace

// Frees the two weight tensors as well, since their data lies inside the context.
void SegmentationBlockEnd::ContextFree::operator()(lm_ggml_context* context) const noexcept { lm_ggml_free(context); }

SegmentationBlockEnd::SegmentationBlockEnd(const Layer& layer)
    : name_(layer.name), scale_(layer.scale.begin(), layer.scale.end()), shift_(layer.shift.begin(), layer.shift.end()) {
    // endGroup indexes both arrays with the same channel, so their lengths must match.
    if (scale_.empty() || scale_.size() != shift_.size()) {
        throw AurenError::invalidInput("The speaker segmentation weights have a norm of an unexpected shape: " + name_ +
                                       ".");
    }
    // Room for two tensor headers, their values and the alignment of each. The context allocates
    // data itself (its last parameter is false), so the copies below can write at once.
    const std::size_t bytes = 2 * lm_ggml_tensor_overhead() + 2 * scale_.size() * sizeof(float) + 2 * LM_GGML_MEM_ALIGN;
    context_.reset(lm_ggml_init(lm_ggml_init_params{bytes, nullptr, false}));
    if (!context_) throw AurenError::unavailable("The speaker segmentation has no memory left.");
    // The length of 1 lets ggml broadcast one value a channel over all frames of a [frames,
    // channels, windows] tensor.
    scaleTensor_ = lm_ggml_new_tensor_2d(context_.get(), LM_GGML_TYPE_F32, 1, channels());
    lm_ggml_format_name(scaleTensor_, "%s.weight", name_.c_str());
    std::memcpy(scaleTensor_->data, scale_.data(), scale_.size() * sizeof(float));
    shiftTensor_ = lm_ggml_new_tensor_2d(context_.get(), LM_GGML_TYPE_F32, 1, channels());
    lm_ggml_format_name(shiftTensor_, "%s.bias", name_.c_str());
    std::memcpy(shiftTensor_->data, shift_.data(), shift_.size() * sizeof(float));
}

void SegmentationBlockEnd::endGroup(const Group& group) const {
    // Group's `rows` and `pooled` start at channel 0 and are offset in the kernel, but the norm's
    // arrays are offset here.
    const float* normScale = scale_.data() + group.firstChannel;
    const float* normShift = shift_.data() + group.firstChannel;
    if (group.shifts != nullptr) {
        blockEndGroupBest<true>(group, normScale, normShift);
    } else {
        blockEndGroupBest<false>(group, normScale, normShift);
    }
}

lm_ggml_tensor* SegmentationBlockEnd::apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form,
                                            Claims& claims) const {
    const auto name = [&](lm_ggml_tensor* tensor, const char* step) {
        return lm_ggml_format_name(tensor, "%s.%s", name_.c_str(), step);
    };
    if (form == Form::ggml) {
        // Frames innermost for the pool and the norm: [frames, channels, windows].
        lm_ggml_tensor* x = name(lm_ggml_cont(context, lm_ggml_transpose(context, input)), "frames");
        // No padding, so leftover rows are dropped as in the custom kernel.
        x = name(lm_ggml_pool_1d(context, x, LM_GGML_OP_POOL_MAX, poolSize, poolSize, 0), "pool");
        x = name(lm_ggml_norm(context, x, static_cast<float>(blockEndNormEpsilon)), "norm");
        x = name(lm_ggml_add(context, lm_ggml_mul(context, x, scaleTensor_), shiftTensor_), "affine");
        x = name(lm_ggml_leaky_relu(context, x, blockEndLeakySlope, false), "leaky");
        // The transpose is only a view; the copy makes the result contiguous with channels
        // innermost again.
        return lm_ggml_set_name(lm_ggml_cont(context, lm_ggml_transpose(context, x)), name_.c_str());
    }
    claims.block = this;
    lm_ggml_tensor* sources[] = {input};
    // 5321 rows in give (5321 - 3) / 3 + 1 = 1773 frames.
    const std::int64_t frames = (input->ne[1] - poolSize) / poolSize + 1;
    return lm_ggml_set_name(CustomOperation{.extents = {input->ne[0], frames, input->ne[2], 1}, .sources = sources}
                                .add<blockEndOperation>(context, claims),
                            name_.c_str());
}

lm_ggml_tensor* SegmentationBlockEnd::applySinc(lm_ggml_context* context, lm_ggml_tensor* rows,
                                                const SincWindows& windows, Form form, Claims& claims) const {
    const auto count = static_cast<std::int64_t>(windows.firstRows.size());
    const std::int64_t channels = rows->ne[0], framesIn = windows.frames * poolSize;
    // Contiguous rows are required because the custom operation steps through them by `channels`
    // floats, without the tensor's strides.
    bool fits = channels == this->channels() && count > 0 && windows.frames > 0 && lm_ggml_is_contiguous(rows) &&
                windows.scales.size() == windows.firstRows.size() &&
                static_cast<std::int64_t>(windows.shifts.size()) == count * channels;
    // Each window must lie wholly within the rows: one from row 100 with 10 pooled frames reads
    // rows 100 to 129, so it needs at least 130.
    for (const auto first : windows.firstRows) fits = fits && first >= 0 && first + framesIn <= rows->ne[1];
    if (!fits) {
        throw AurenError::invalidInput("The speaker segmentation's layer " + name_ + " was given input of the wrong size.");
    }
    if (form == Form::ggml) {
        lm_ggml_tensor* joined = nullptr;
        for (std::int64_t window = 0; window < count; ++window) {
            const auto at = static_cast<std::size_t>(window);
            lm_ggml_tensor* x = lm_ggml_view_2d(context, rows, channels, framesIn, rows->nb[1],
                                                static_cast<std::size_t>(windows.firstRows[at]) * rows->nb[1]);
            // This form takes the shifts from the tensor, the custom one from the span. The view's
            // single row is broadcast over the window's rows.
            lm_ggml_tensor* shift = lm_ggml_view_2d(context, windows.shiftTensor, channels, 1, windows.shiftTensor->nb[1],
                                                    at * windows.shiftTensor->nb[2]);
            x = lm_ggml_abs(context, lm_ggml_add(context, lm_ggml_scale(context, x, windows.scales[at]), shift));
            x = lm_ggml_reshape_3d(context, apply(context, x, Form::ggml, claims), channels, windows.frames, 1);
            lm_ggml_format_name(x, "%s.window.%lld", name_.c_str(), static_cast<long long>(window));
            // Joins along the windows' dimension. `joined` can't be null at the end, as the check
            // above refuses a count of 0.
            joined = joined == nullptr ? x : lm_ggml_concat(context, joined, x, 2);
        }
        return lm_ggml_set_name(joined, name_.c_str());
    }
    claims.block = this;
    // Keeps the caller's address, not a copy; the threads read the spans through it when the graph
    // runs.
    claims.sinc = &windows;
    lm_ggml_tensor* sources[] = {rows};
    return lm_ggml_set_name(CustomOperation{.extents = {channels, windows.frames, count, 1}, .sources = sources}
                                .add<blockEndSincOperation>(context, claims),
                            name_.c_str());
}

}  // namespace auren
