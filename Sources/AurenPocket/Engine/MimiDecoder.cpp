/*
 * Turns latents into audio samples, one latent a frame, through a chain of convolutions,
 * upsamplings, residual blocks and ELUs with transformer layers set in between. The constructor
 * finds the chain by probing the weights' names, and checks that each weighted stage takes the
 * channels the one before gives. decodeFrame builds one graph over the chain, computes it, and
 * then stores what each stage must carry into the next frame. Those states and the transformer's
 * caches make frames depend on one another, so latents have to be decoded in order. decode repeats
 * this until its source runs dry.
 */
#include "AurenPocket/Engine/MimiDecoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenGgml/CustomOperation.hpp"
#include "AurenPocket/Engine/PocketGraphOptions.hpp"
#include "AurenPocket/Engine/PocketMatrices.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"

#include <ggml.h>

namespace auren {

namespace {

// Being noreturn, it lets a failed check end the construction without a return or an else at the
// call.
[[noreturn]] void mimiDecoderRefuse(const std::string& reason) {
    throw AurenError::invalidInput("The natural voices' decoder does not fit the engine (" + reason +
                                   "). Reinstall the natural voices with murmel setup --natural-voices.");
}

// A convolution weight's shape with the outer extents of one that the file
// does not keep put back: [a, b, kernel].
std::vector<std::int64_t> mimiDecoderKernelShape(const PocketWeights& weights, const std::string& name) {
    std::vector<std::int64_t> shape = weights.shape(name + ".weight");
    while (shape.size() < 3) shape.insert(shape.begin(), 1);
    return shape;
}

// `chosen` where `condition` holds, `other` elsewhere, by the floats' bits:
// a loop of these vectorises where a compiler keeps a float ?: as a branch.
[[gnu::always_inline]] inline float mimiDecoderSelect(bool condition, float chosen, float other) {
    // Negating 1 gives -1, whose bits are all ones, and negating 0 gives none, so exactly one of
    // the two masked operands survives below.
    const std::int32_t mask = -static_cast<std::int32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<std::int32_t>(chosen) & mask) |
                                (std::bit_cast<std::int32_t>(other) & ~mask));
}

// e^t - 1 for t in [-18, 0] (below it rounds to -1): t = n ln 2 + r with
// |r| <= ln 2 / 2, then 2^n (e^r - 1) + (2^n - 1), e^r - 1 by its Taylor
// series to r^8 (what is left is under 3e-10 of it). Plain arithmetic, so a
// loop over a tensor vectorises and every machine gets the same floats; a
// NaN stays NaN.
[[gnu::always_inline]] inline float mimiDecoderElu(float x) {
    float t = mimiDecoderSelect(x > -18.0f, x, -18.0f);  // a NaN becomes -18 here, and is passed on below
    // Holding t at 0 or below keeps the arithmetic in range for positive x too, whose result is
    // worked out and then dropped by the last select.
    t = mimiDecoderSelect(t < 0.0f, t, 0.0f);
    constexpr float rounding = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    // The two steps must stay in this order: at this size a float has no bits left for a fraction,
    // so the sum rounds, and the subtraction leaves the whole number. Folding them together would
    // leave n unrounded. For t = -1 the product is about -1.4427 and n is -1.
    const float n = (t * 1.44269504088896341f + rounding) - rounding;
    // ln 2 is taken away in two pieces. The first has so few significant bits that its product
    // with n, at most 26 in size, is exact, and the second puts back the remainder. For t = -1 and
    // n = -1, r is about -0.30685.
    const float r = (t - n * 0.693145751953125f) - n * 1.42860682030941723e-06f;
    // Horner's scheme from the highest term down. It yields (e^r - 1) / r, and the missing factor
    // r is multiplied in on the last line.
    float series = 1.0f / 40320.0f;
    series = series * r + 1.0f / 5040.0f;
    series = series * r + 1.0f / 720.0f;
    series = series * r + 1.0f / 120.0f;
    series = series * r + 1.0f / 24.0f;
    series = series * r + 1.0f / 6.0f;
    series = series * r + 0.5f;
    series = series * r + 1.0f;
    // Writes 2^n straight into the exponent bits. n lies between -26 and 0, so the field stays
    // between 101 and 127 and the number is a normal float; n = -1 gives 0.5.
    const float scale = std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
    // Near zero n is 0 and scale - 1 vanishes, so small inputs keep their precision, which
    // computing e^t first and then taking 1 away would lose. For x = -1 it is 0.5 * -0.26424 -
    // 0.5, about -0.63212. A NaN fails the comparison and comes back as x.
    return mimiDecoderSelect(x <= 0.0f, scale * (series * r) + (scale - 1.0f), x);
}

}  // namespace

float MimiDecoder::elu(float x) { return mimiDecoderElu(x); }

namespace {

[[gnu::always_inline]] inline void mimiDecoderEluLoop(const float* from, float* to, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) to[index] = mimiDecoderElu(from[index]);
}

#if defined(__x86_64__)
// The same loop eight lanes wide: each element's steps are the same.
__attribute__((target("avx2"))) void mimiDecoderEluLoopWide(const float* from, float* to, std::size_t count) {
    mimiDecoderEluLoop(from, to, count);
}
#endif

}  // namespace

void MimiDecoder::eluRows(std::span<const float> from, std::span<float> to, bool wide) {
    // The shorter span sets the count, so neither is run past its end.
    const std::size_t count = std::min(from.size(), to.size());
#if defined(__x86_64__)
    if (wide) {
        mimiDecoderEluLoopWide(from.data(), to.data(), count);
        return;
    }
#else
    (void)wide;
#endif
    mimiDecoderEluLoop(from.data(), to.data(), count);
}

namespace {

// `wide` points at whether the processor runs eight lanes.
void mimiDecoderEluRange(lm_ggml_tensor* result, int part, int parts, const bool& wide) {
    const lm_ggml_tensor* input = result->src[0];
    const std::int64_t count = lm_ggml_nelements(input);
    // Neighbouring shares meet at the same rounded bound: 1000 floats in 3 parts split at 0, 333,
    // 666 and 1000. The offsets ignore strides, so the input has to be packed, which
    // mimiDecoderEluNode sees to.
    const std::int64_t first = count * part / parts;
    const std::int64_t end = count * (part + 1) / parts;
    const auto size = static_cast<std::size_t>(end - first);
    MimiDecoder::eluRows({static_cast<const float*>(input->data) + first, size},
                         {static_cast<float*>(result->data) + first, size}, wide);
}

// The rows (runs of ne[0] floats) of a tensor, in order: row `index`'s first
// float.
const float* mimiDecoderRow(const lm_ggml_tensor* tensor, std::int64_t index) {
    // Splits a running row number into the three outer indices. With ne[1] = 4 and ne[2] = 2, row
    // 13 is (1, 1, 1), as 1 + 1 * 4 + 1 * 8 = 13. The byte strides then find it even where rows
    // are not packed.
    const std::int64_t first = index % tensor->ne[1];
    const std::int64_t second = index / tensor->ne[1] % tensor->ne[2];
    const std::int64_t third = index / (tensor->ne[1] * tensor->ne[2]);
    return reinterpret_cast<const float*>(static_cast<const char*>(tensor->data) + first * tensor->nb[1] +
                                          second * tensor->nb[2] + third * tensor->nb[3]);
}

// The share of one of the graph's threads of the rows of src[0], then of
// src[1], copied one after the other.
void mimiDecoderJoinPart(lm_ggml_tensor* result, int part, int parts) {
    const lm_ggml_tensor* first = result->src[0];
    const lm_ggml_tensor* second = result->src[1];
    const std::int64_t firstRows = lm_ggml_nrows(first);
    const std::int64_t rows = firstRows + lm_ggml_nrows(second);
    const auto width = static_cast<std::size_t>(result->ne[0]);
    auto* out = static_cast<float*>(result->data);
    // Shares are cut over the rows of both sources together, so one thread may cross from the
    // first to the second. With 6 and 1 rows in 2 parts, the shares are rows 0 to 2 and 3 to 6,
    // and row 6 is the second source's row 0.
    for (std::int64_t row = rows * part / parts; row < rows * (part + 1) / parts; ++row) {
        const float* from = row < firstRows ? mimiDecoderRow(first, row) : mimiDecoderRow(second, row - firstRows);
        std::copy_n(from, width, out + static_cast<std::size_t>(row) * width);
    }
}

// `first` and then `second` along their second extent, ne[1] (the others
// equal, ne[2] and ne[3] both 1, so that ne[1] is the outermost): ggml's
// concatenation, its rows copied whole and split
// between the graph's threads.
lm_ggml_tensor* mimiDecoderJoin(lm_ggml_context* context, lm_ggml_tensor* first, lm_ggml_tensor* second) {
    constexpr int axis = 1;
    std::int64_t extents[LM_GGML_MAX_DIMS] = {first->ne[0], first->ne[1], first->ne[2], first->ne[3]};
    extents[axis] += second->ne[axis];
    lm_ggml_tensor* arguments[] = {first, second};
    // The custom copy moves whole rows as runs of floats, so it needs F32 elements that lie side
    // by side. Gaps between rows are fine, as mimiDecoderRow follows the strides. Other tensors go
    // to ggml's own concatenation.
    if (first->nb[0] != sizeof(float) || second->nb[0] != sizeof(float) || first->type != LM_GGML_TYPE_F32 ||
        second->type != LM_GGML_TYPE_F32) {
        return lm_ggml_concat(context, first, second, axis);
    }
    return CustomOperation{.extents = {extents[0], extents[1], extents[2], extents[3]}, .sources = arguments}
        .add<mimiDecoderJoinPart>(context);
}

// The share of one of the graph's threads of a transposed convolution's
// overlap-add: src[0] each input row's [outputs, 2 stride] contribution, one
// row after another, src[1] the overlap the last frame left [outputs,
// stride], src[2] (where given) the bias. An output row is its input row's
// first half plus the row before's second half (the overlap before the
// first), then plus the bias.
void mimiDecoderOverlapPart(lm_ggml_tensor* result, int part, int parts) {
    const lm_ggml_tensor* spread = result->src[0];
    const auto* contributions = static_cast<const float*>(spread->data);
    const auto* tail = static_cast<const float*>(result->src[1]->data);
    const float* bias = result->src[2] != nullptr ? static_cast<const float*>(result->src[2]->data) : nullptr;
    const std::int64_t outputs = spread->ne[0];
    const std::int64_t stride = spread->ne[1] / 2;
    const std::int64_t rows = stride * spread->ne[2];
    auto* out = static_cast<float*>(result->data);
    for (std::int64_t row = rows * part / parts; row < rows * (part + 1) / parts; ++row) {
        // frame is the input row an output row belongs to, and within its place in that row's
        // stride. With stride 2, output row 3 is frame 1, within 1: it adds contribution row 5
        // (its own first half) to row 3 (frame 0's second half).
        const std::int64_t frame = row / stride;
        const std::int64_t within = row % stride;
        const float* own = contributions + (frame * 2 * stride + within) * outputs;
        // Only frame 0 reaches back to the carried overlap, which is why one stride of rows is
        // enough to keep between calls.
        const float* before = frame == 0 ? tail + within * outputs
                                         : contributions + ((frame - 1) * 2 * stride + stride + within) * outputs;
        float* target = out + row * outputs;
        for (std::int64_t output = 0; output < outputs; ++output) target[output] = own[output] + before[output];
        if (bias != nullptr) {
            for (std::int64_t output = 0; output < outputs; ++output) target[output] = target[output] + bias[output];
        }
    }
}

// ELU over a tensor, split between the graph's threads.
lm_ggml_tensor* mimiDecoderEluNode(lm_ggml_context* context, lm_ggml_tensor* rows, const bool* wide) {
    // The threads' shares are plain float offsets, so a tensor with gaps is packed first.
    if (!lm_ggml_is_contiguous(rows)) rows = lm_ggml_cont(context, rows);
    lm_ggml_tensor* arguments[] = {rows};
    return CustomOperation{.extents = {rows->ne[0], rows->ne[1], rows->ne[2], rows->ne[3]}, .sources = arguments}
        .add<mimiDecoderEluRange>(context, *wide);
}

}  // namespace

MimiDecoder::Conv MimiDecoder::conv(const PocketWeights& weights, const std::string& name) {
    const std::vector<std::int64_t> shape = mimiDecoderKernelShape(weights, name);
    if (shape.size() != 3) mimiDecoderRefuse(name + " is not a convolution");
    Conv conv;
    // The file's order is outputs, inputs, taps, with the taps innermost.
    conv.outputs = shape[0];
    conv.inputs = shape[1];
    const std::int64_t kernel = shape[2];
    if (weights.contains(name + ".bias")) conv.bias = weights.tensor(name + ".bias", {conv.outputs});
    const std::vector<float> values = weights.values(name + ".weight", shape);
    // [outputs, inputs, kernel] as one [kernel * inputs, outputs] product
    // (inputs innermost, then taps): the rows a frame sees, one after the
    // other, times one row of weights an output.
    conv.taps = kernel;
    std::vector<float> arranged(values.size());
    for (std::int64_t output = 0; output < conv.outputs; ++output) {
        for (std::int64_t index = 0; index < kernel; ++index) {
            for (std::int64_t input = 0; input < conv.inputs; ++input) {
                // Swaps inputs and taps inside each output's row, so that the weights lie in the
                // order of the rows they meet. With 2 inputs and 3 taps, output 0's value for
                // input 1 at tap 1 moves from index 4 to index 3.
                arranged[(output * kernel + index) * conv.inputs + input] =
                    values[(output * conv.inputs + input) * kernel + index];
            }
        }
    }
    conv.weight = matrices_->matrix(arranged, kernel * conv.inputs, conv.outputs, storage_);
    return conv;
}

MimiDecoder::Upsample MimiDecoder::upsample(const PocketWeights& weights, const std::string& name,
                                            std::int64_t channels) {
    const std::vector<std::int64_t> shape = mimiDecoderKernelShape(weights, name);
    // The overlap-add works on two equal halves of the kernel, with the stride being one half, so
    // an odd number of taps cannot be run.
    if (shape.size() != 3 || shape[2] % 2 != 0) mimiDecoderRefuse(name + " is not an upsampling convolution");
    Upsample upsample;
    const std::int64_t kernel = shape[2];
    upsample.stride = kernel / 2;
    // A kernel for each channel shows as [channels, 1, taps]. With one channel both layouts mean
    // the same sum, and the ordinary matrix path takes it.
    upsample.perChannel = shape[1] == 1 && shape[0] == channels && channels > 1;
    upsample.inputs = shape[0];
    upsample.outputs = upsample.perChannel ? channels : shape[1];
    if (weights.contains(name + ".bias")) upsample.bias = weights.tensor(name + ".bias", {upsample.outputs});
    const std::vector<float> values = weights.values(name + ".weight", shape);
    const std::int64_t perInput = shape[1];
    // [inputs, outputs, kernel] as [inputs, kernel * outputs] (outputs
    // innermost), one group a channel as [channels, kernel].
    std::vector<float> arranged(values.size());
    for (std::int64_t input = 0; input < upsample.inputs; ++input) {
        for (std::int64_t output = 0; output < perInput; ++output) {
            for (std::int64_t index = 0; index < kernel; ++index) {
                // For 2 inputs, 3 outputs and 4 taps, input 1's value for output 2 at tap 1 is
                // read from (1 * 3 + 2) * 4 + 1 = 21 and written to (1 * 3 + 2) * 2 + 1 = 11.
                const float value = values[(input * perInput + output) * kernel + index];
                if (upsample.perChannel) {
                    arranged[index * upsample.inputs + input] = value;
                } else {
                    arranged[(index * upsample.outputs + output) * upsample.inputs + input] = value;
                }
            }
        }
    }
    // The per-channel kernel stays in full floats because buildUpsample multiplies it element by
    // element, while the other form goes through PocketMatrices::multiply and can use the chosen
    // storage.
    upsample.weight = upsample.perChannel
                          ? matrices_->matrix(arranged, upsample.inputs, kernel, PocketMatrices::Storage::full)
                          : matrices_->matrix(arranged, upsample.inputs, kernel * upsample.outputs, storage_);
    return upsample;
}

lm_ggml_tensor* MimiDecoder::buildConv(EngineGraph& graph, const Conv& conv, std::vector<float>& history,
                                       lm_ggml_tensor* rows, std::vector<Carry>& carries) const {
    lm_ggml_context* context = graph.context();
    const std::int64_t frames = rows->ne[1];
    // The rows carried from the last call stand in front of the new ones, so the first new frame
    // has its past. For the last frame's view to end on the last row, kept has to be one less than
    // the taps: 7 taps over 4 frames read 10 rows, 6 old and 4 new.
    const std::int64_t kept = conv.kept();
    lm_ggml_tensor* padded =
        kept > 0 ? mimiDecoderJoin(context, graph.input(history, {conv.inputs, kept}), rows) : rows;
    // Frame t sees the padded rows t .. t + taps - 1, which lie one after
    // the other: the frames' views overlap, one row apart. ggml's views
    // take no overlapping rows, so the first frame's view is widened to all
    // frames; it ends where the padded rows end.
    lm_ggml_tensor* seen = lm_ggml_view_2d(context, padded, conv.inputs * conv.taps, 1, padded->nb[1], 0);
    seen->ne[1] = frames;
    seen->nb[1] = padded->nb[1];
    // The outer strides are brought in line with the widened second extent, as they were set for a
    // view of one row.
    seen->nb[2] = seen->nb[3] = padded->nb[1] * static_cast<std::size_t>(frames);
    lm_ggml_tensor* sum = PocketMatrices::multiply(context, conv.weight, seen, conv.bias);
    if (kept > 0) {
        // The next call needs the last kept rows of the padded ones, which start right after row
        // frames - 1. With 1 new row and 6 kept, that is five old rows and the new one, so taking
        // them from rows alone would fall short.
        const std::size_t start = static_cast<std::size_t>(frames) * padded->nb[1];
        carries.push_back(
            {lm_ggml_cont(context, lm_ggml_view_2d(context, padded, conv.inputs, kept, padded->nb[1], start)),
             &history});
    }
    return sum;
}

lm_ggml_tensor* MimiDecoder::buildUpsample(EngineGraph& graph, const Upsample& upsample, std::vector<float>& tail,
                                           lm_ggml_tensor* rows, std::vector<Carry>& carries) const {
    lm_ggml_context* context = graph.context();
    const std::int64_t frames = rows->ne[1];
    const std::int64_t outputs = upsample.outputs;
    const std::int64_t stride = upsample.stride;
    // Each input row's [outputs, kernel] contribution.
    lm_ggml_tensor* spread = nullptr;
    if (upsample.perChannel) {
        lm_ggml_tensor* weight = lm_ggml_reshape_3d(context, upsample.weight.tensor, outputs, 2 * stride, 1);
        // ggml's multiplication broadcasts only its second operand, so with several frames the
        // kernel is first spread to the full size. The rows, one value a channel, are then
        // broadcast over the taps.
        if (frames > 1) {
            weight = lm_ggml_repeat(context, weight,
                                    lm_ggml_new_tensor_3d(context, LM_GGML_TYPE_F32, outputs, 2 * stride, frames));
        }
        spread = lm_ggml_mul(context, weight, lm_ggml_reshape_3d(context, rows, outputs, 1, frames));
    } else {
        spread = lm_ggml_reshape_3d(context, PocketMatrices::multiply(context, upsample.weight, rows), outputs,
                                    2 * stride, frames);
    }
    // mimiDecoderOverlapPart walks the contributions by plain float offsets, so they have to be
    // packed.
    if (!lm_ggml_is_contiguous(spread)) spread = lm_ggml_cont(context, spread);
    // A row's first half is its own output; its second half overlaps the
    // next row's, the last row's into the next frame.
    lm_ggml_tensor* arguments[] = {spread, graph.input(tail, {outputs, stride}), upsample.bias};
    lm_ggml_tensor* result =
        CustomOperation{.extents = {outputs, stride * frames, 1, 1}, .sources = arguments}.add<mimiDecoderOverlapPart>(
            context);
    // Byte offset of the last input row's second half. With stride 4 and 3 frames it is row 4 + 2
    // * 8 = 20 of 24.
    const std::size_t lastHalf = static_cast<std::size_t>(stride) * spread->nb[1] +
                                 static_cast<std::size_t>(frames - 1) * spread->nb[2];
    // The overlap is taken from the contributions and not from the result, so it holds no bias.
    // The bias is added once, when the next frame completes these rows.
    carries.push_back({lm_ggml_cont(context, lm_ggml_view_2d(context, spread, outputs, stride, spread->nb[1], lastHalf)),
                       &tail});
    return result;
}

std::vector<float> MimiDecoder::decodeFrame(const std::vector<float>& latent, int threads) {
    // graphFloats reserves room for threads_ threads, so a request cannot go above that: with
    // threads_ at 4, asking for 9 runs 4, and asking for 0 runs 1. The inner max keeps the clamp's
    // upper bound from falling below its lower one.
    frameThreads_ = std::clamp(threads, 1, std::max(1, threads_));
    std::vector<float> samples = decodeFrame(latent);
    frameThreads_ = threads_;
    return samples;
}

std::vector<float> MimiDecoder::decodeFrame(const std::vector<float>& latent) {
    // Checked before a graph exists or a state is touched, so a refused latent leaves the stream
    // where it was.
    if (static_cast<std::int64_t>(latent.size()) != latentWidth_) {
        throw AurenError::invalidInput("The natural voices' decoder was given a latent of the wrong width.");
    }
    // The bytes for the counted floats and 1 MiB more.
    EngineGraph graph(pocketGraphOptions(graphFloats() * sizeof(float) + (1u << 20), &arena_));
    lm_ggml_context* context = graph.context();
    lm_ggml_tensor* rows = lm_ggml_set_name(graph.input(latent, {latentWidth_, 1}), "latent");
    std::vector<Carry> carries;
    std::vector<FlowTransformerLayer::Built> built;
    // Stage i's nodes are "decoder.<i>", its residual block's
    // "decoder.<i>.<step>", and the state it keeps "decoder.<i>.carry.<k>".
    const auto named = [](lm_ggml_tensor* tensor, std::size_t index, const char* step) {
        return lm_ggml_format_name(tensor, "decoder.%zu.%s", index, step);
    };
    for (std::size_t index = 0; index < stages_.size(); ++index) {
        // Marks where this stage's carries begin, so that they can be numbered from 0 once the
        // stage is built; a residual block can add two.
        const std::size_t carried = carries.size();
        if (index == transformerAfter_) {
            // Each layer reads the output of the one before and has a cache of its own. The caches
            // are handed to the graph in place here, so nothing may change them until remember
            // below.
            for (std::size_t layer = 0; layer < transformer_.size(); ++layer) {
                built.push_back(transformer_[layer].buildCached(graph, rows, transformerCaches_[layer]));
                rows = built.back().output;
            }
        }
        const Stage& stage = stages_[index];
        if (const auto* layer = std::get_if<Conv>(&stage)) {
            rows = buildConv(graph, *layer, states_[index], rows, carries);
        } else if (const auto* up = std::get_if<Upsample>(&stage)) {
            rows = buildUpsample(graph, *up, states_[index], rows, carries);
        } else if (const auto* residual = std::get_if<Residual>(&stage)) {
            // Each of the block's two convolutions has its own past, states_ for the first and
            // innerStates_ for the second. Sharing one would mix rows of different layers.
            lm_ggml_tensor* inner = named(
                buildConv(graph, residual->first, states_[index],
                          named(mimiDecoderEluNode(context, rows, &wideLanes_), index, "elu.0"), carries),
                index, "block.1");
            inner = named(buildConv(graph, residual->second, innerStates_[index],
                                    named(mimiDecoderEluNode(context, inner, &wideLanes_), index, "elu.1"), carries),
                          index, "block.3");
            // Works because a convolution here gives as many rows as it is fed and the constructor
            // has checked that the block returns to its input's width.
            rows = lm_ggml_add(context, rows, inner);
        } else {
            rows = mimiDecoderEluNode(context, rows, &wideLanes_);
        }
        lm_ggml_format_name(rows, "decoder.%zu", index);
        for (std::size_t carry = carried; carry < carries.size(); ++carry) {
            lm_ggml_format_name(carries[carry].tensor, "decoder.%zu.carry.%zu", index, carry - carried);
        }
    }
    std::vector<lm_ggml_tensor*> outputs{rows};
    // No later node reads the carries' copies, so the graph computes them only because they are
    // asked for as outputs.
    for (const Carry& carry : carries) outputs.push_back(carry.tensor);
    for (const FlowTransformerLayer::Built& layer : built) {
        outputs.push_back(layer.keys);
        outputs.push_back(layer.values);
    }
    graph.compute(outputs, frameThreads_);
    // States are written only once the computation has returned. An exception from it leaves the
    // histories and overlaps of the frame before in place.
    for (const Carry& carry : carries) *carry.state = EngineGraph::read(carry.tensor);
    // built got one entry for each layer in the layers' own order, so the same index finds the
    // layer, its result and its cache.
    for (std::size_t layer = 0; layer < built.size(); ++layer) transformer_[layer].remember(built[layer],
                                                                                           transformerCaches_[layer]);
    return EngineGraph::read(rows);
}

MimiDecoder::MimiDecoder(const PocketWeights& weights, const std::string& prefix, Settings settings)
    : matrices_(std::make_shared<PocketMatrices>()),
      threads_(settings.threads),
      frameThreads_(settings.threads),
      storage_(settings.weights),
      wideLanes_(EngineKernels::vectorLanes()) {
    // conv and upsample use matrices_ and storage_, so those have to be set in the initialiser
    // list, before this first call.
    Conv projection = conv(weights, prefix + "quantizer.output_proj");
    if (projection.taps != 1) mimiDecoderRefuse("the latent's projection is not a 1x1 convolution");
    latentWidth_ = projection.inputs;
    std::int64_t channels = projection.outputs;
    stages_.emplace_back(std::move(projection));
    Upsample up = upsample(weights, prefix + "upsample.convtr.convtr", channels);
    if (up.inputs != channels) mimiDecoderRefuse("the upsampling does not take the latent's projection");
    // Samples that one latent yields: the product of the strides, started here and multiplied by
    // each later upsampling. Strides of 2, 4 and 5 would give 40.
    frameSamples_ = up.stride;
    channels = up.outputs;
    stages_.emplace_back(std::move(up));
    // Two stages stand at this point, so the transformer runs just before stage 2, on the
    // upsampled rows.
    transformerAfter_ = stages_.size();
    for (int index = 0;; ++index) {
        const std::string layer = prefix + "decoder_transformer.transformer.layers." + std::to_string(index) + ".";
        // Layers are counted up from 0 until the first whose norm is absent, so a gap in the
        // numbers ends the transformer. Later layers would not be read.
        if (!weights.contains(layer + "norm1.weight")) break;
        FlowTransformerLayer::Shape shape{channels, settings.transformerHeads};
        shape.context = settings.transformerContext;
        shape.weights = settings.weights;
        transformer_.emplace_back(weights, layer, shape);
        transformerCaches_.emplace_back();
    }
    const std::string model = prefix + "decoder.model.";
    const auto has = [&](int index, const std::string& rest) {
        return weights.contains(model + std::to_string(index) + rest);
    };
    const auto any = [&](int index) {
        return has(index, ".conv.conv.weight") || has(index, ".convtr.convtr.weight") ||
               has(index, ".block.1.conv.conv.weight");
    };
    const auto follows = [&](std::int64_t inputs, const std::string& name) {
        if (inputs != channels) {
            mimiDecoderRefuse(name + " takes " + std::to_string(inputs) + " channels, not " + std::to_string(channels));
        }
    };
    // An index without weights is taken as an ELU if the next one has weights, and two such in a
    // row end the chain. With weights at 0, 2 and 3, the stages are a weighted one, an ELU and two
    // weighted ones, and the loop stops at 4.
    for (int index = 0; any(index) || any(index + 1); ++index) {
        const std::string name = model + std::to_string(index);
        if (has(index, ".conv.conv.weight")) {
            Conv layer = conv(weights, name + ".conv.conv");
            follows(layer.inputs, name);
            channels = layer.outputs;
            stages_.emplace_back(std::move(layer));
        } else if (has(index, ".convtr.convtr.weight")) {
            // The current channel count goes in because it decides whether the kernel is read as
            // one for each channel.
            Upsample layer = upsample(weights, name + ".convtr.convtr", channels);
            follows(layer.inputs, name);
            channels = layer.outputs;
            frameSamples_ *= layer.stride;
            stages_.emplace_back(std::move(layer));
        } else if (has(index, ".block.1.conv.conv.weight")) {
            Residual residual{conv(weights, name + ".block.1.conv.conv"), conv(weights, name + ".block.3.conv.conv")};
            follows(residual.first.inputs, name);
            // The block's result is added to its input, so it must come back to the same number of
            // channels. channels itself therefore stays as it is.
            if (residual.first.outputs != residual.second.inputs || residual.second.outputs != channels) {
                mimiDecoderRefuse(name + "'s residual block does not return to its width");
            }
            stages_.emplace_back(std::move(residual));
        } else {
            stages_.emplace_back(Elu{});
        }
    }
    // The last stage's rows are returned as the samples themselves, so a row has to be a single
    // float.
    if (channels != 1) mimiDecoderRefuse("its last layer gives " + std::to_string(channels) + " channels, not one");
    // Both lists get an entry for every stage, empty where nothing is kept, so that decodeFrame
    // can use the stage's index for either. The zeros stand for the past of the first frame: an
    // upsampling with 256 outputs and stride 4 starts from 1024 of them.
    for (const Stage& stage : stages_) {
        if (const auto* layer = std::get_if<Conv>(&stage)) {
            states_.emplace_back(static_cast<std::size_t>(layer->inputs * layer->kept()), 0.0f);
            innerStates_.emplace_back();
        } else if (const auto* layer = std::get_if<Upsample>(&stage)) {
            states_.emplace_back(static_cast<std::size_t>(layer->outputs * layer->stride), 0.0f);
            innerStates_.emplace_back();
        } else if (const auto* residual = std::get_if<Residual>(&stage)) {
            states_.emplace_back(static_cast<std::size_t>(residual->first.inputs * residual->first.kept()), 0.0f);
            innerStates_.emplace_back(static_cast<std::size_t>(residual->second.inputs * residual->second.kept()),
                                      0.0f);
        } else {
            states_.emplace_back();
            innerStates_.emplace_back();
        }
    }
}

// Follows the same path as decodeFrame, with channels and frames tracked from one latent row on,
// and adds up the room each stage's tensors take. A stage or node added there has to be counted
// here as well.
std::size_t MimiDecoder::graphFloats() const {
    std::size_t floats = 0;
    std::int64_t channels = latentWidth_;
    std::int64_t frames = 1;
    const auto convFloats = [&](const Conv& layer) {
        // The padded rows and the carried copy make up inputs * (2 * kept + frames). The next term
        // is room for each frame's taps laid out in full, without the overlap the views have.
        return static_cast<std::size_t>(layer.inputs * (2 * layer.kept() + frames) +
                                        layer.inputs * layer.taps * frames + 4 * layer.outputs * frames);
    };
    for (std::size_t index = 0; index < stages_.size(); ++index) {
        if (index == transformerAfter_) {
            for (const FlowTransformerLayer& layer : transformer_) {
                // With a window, remember leaves at most context - 1 rows, so context is an upper
                // bound on the cached ones.
                floats += layer.graphFloats(frames, layer.shape().context, threads_) + 2 * channels * frames;
            }
        }
        const Stage& stage = stages_[index];
        if (const auto* layer = std::get_if<Conv>(&stage)) {
            floats += convFloats(*layer);
            channels = layer->outputs;
        } else if (const auto* layer = std::get_if<Upsample>(&stage)) {
            floats += static_cast<std::size_t>(layer->outputs * layer->stride * (4 * frames + 2) +
                                               (layer->perChannel ? 2 * channels * 2 * layer->stride * frames : 0));
            // Raised only after the stage has been counted, since its contributions are sized by
            // the rows coming in. Later stages then see the longer run: 1 frame through strides 4
            // and 5 becomes 20.
            frames *= layer->stride;
            channels = layer->outputs;
        } else if (const auto* residual = std::get_if<Residual>(&stage)) {
            floats += static_cast<std::size_t>(3 * channels * frames) + convFloats(residual->first) +
                      convFloats(residual->second);
        } else {
            floats += static_cast<std::size_t>(channels * frames);
        }
    }
    return 2 * floats;
}

std::vector<float> MimiDecoder::decode(const std::function<std::optional<std::vector<float>>()>& next,
                                       std::stop_token stopToken) {
    std::vector<float> samples;
    while (true) {
        // The stop is looked at both before and after next, which may take long, so a request made
        // while waiting for a latent does not cost another frame. The exception drops the samples
        // gathered so far, but the states keep the frames already decoded.
        if (stopToken.stop_requested()) throw CancellationError();
        std::optional<std::vector<float>> latent = next();
        if (!latent) break;
        if (stopToken.stop_requested()) throw CancellationError();
        // No state is reset at the start or the end, so a second decode carries on from the last
        // frame of the one before.
        const std::vector<float> frame = decodeFrame(*latent);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    return samples;
}

}  // namespace auren
