/*
 * Builds one LSTM layer's recurrence into a ggml graph, either as many small nodes or as one
 * custom node, and holds the code that the custom node runs. The constructor checks the recurrent
 * weights and stores them twice, packed into panels for the custom node and as tensors for
 * mul_mat. Building the graph computes nothing: for the custom form, apply leaves a pointer to the
 * layer in the claims, and the threads follow it once the graph runs. Both forms spell out the
 * same step, so a change to the gate order, the zero start or the frame direction has to be made
 * in both.
 */
#include "AurenDiarization/Engine/SegmentationRecurrence.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/GateActivations.hpp"
#include "AurenGgml/CustomOperation.hpp"

#include <ggml.h>

namespace auren {

namespace {

// Windows whose recurrences run together, their weights read once a step.
constexpr std::int64_t segmentationRecurrentGroup = PanelMatrix::blockRows;

// The nodes of one step of one direction in ggml's form (views included),
// with room to spare, and of the whole node besides the steps.
constexpr std::size_t segmentationRecurrenceStepNodes = 24;
constexpr std::size_t segmentationRecurrenceNodes = 16;

// The windows of a group whose recurrences run together: as even as
// possible, at most segmentationRecurrentGroup.
std::int64_t segmentationGroupSize(std::int64_t windows) {
    // Rounding up twice first finds the fewest groups that respect the limit, then spreads the
    // windows over them. If the limit were 4, 6 windows would give 2 groups of 3 rather than 4 and
    // 2, and 5 windows would give 3 and 2.
    const std::int64_t groups = (windows + segmentationRecurrentGroup - 1) / segmentationRecurrentGroup;
    return (windows + groups - 1) / groups;
}

// The custom node: one task a direction and group of windows; each step
// multiplies the group's states by the recurrent weights in one pass over
// them.
void segmentationRecurrenceCustom(lm_ggml_tensor* out, int ith, int nth, const SegmentationRecurrence::Claims& claims) {
    const auto& layer = *claims.layer;
    const std::int64_t directions = layer.directions(), hidden = layer.hidden();
    const std::int64_t frames = out->ne[1], windows = out->ne[2];
    const std::int64_t group = segmentationGroupSize(windows);
    const std::int64_t groups = (windows + group - 1) / group;
    const auto* projected = static_cast<const float*>(out->src[0]->data);
    auto* output = static_cast<float*>(out->data);
    const std::int64_t gateWidth = 4 * hidden;
    const auto size = static_cast<std::size_t>(hidden);
    // Each call has its own scratch rows, one per window of a group, so threads share only the
    // claims, the weights, the input and the output.
    std::vector<float> state(static_cast<std::size_t>(group) * size);
    std::vector<float> cell(static_cast<std::size_t>(group) * size);
    std::vector<float> gates(static_cast<std::size_t>(group * gateWidth));
    std::vector<float> squashed(size);
    PanelMatrix::forShare(directions * groups, claims.share(ith, nth), [&](std::int64_t task) {
        // Tasks count directions fastest: with 2 directions, task 5 is the reverse direction of
        // the third group. Tasks write separate parts of the output, so they can run in any order.
        const std::int64_t direction = task % directions;
        const std::int64_t firstWindow = (task / directions) * group;
        const int count = static_cast<int>(std::min(group, windows - firstWindow));
        const PanelMatrix& weights = layer.panel(static_cast<int>(direction));
        // The buffers are reused from task to task, so without this a group would start from the
        // last state and cell of the one before it.
        std::fill(state.begin(), state.end(), 0.0f);
        std::fill(cell.begin(), cell.end(), 0.0f);
        PanelMatrix::Block block;
        block.rows = count;
        for (int row = 0; row < count; ++row) {
            // These pointers hold for the whole task because the buffers never move; only the
            // start rows change from step to step.
            block.input[0][row] = state.data() + row * hidden;
            block.output[row] = gates.data() + row * gateWidth;
        }
        for (std::int64_t at = 0; at < frames; ++at) {
            // The reverse direction walks the frames backwards but still reads and writes at the
            // true frame index, so both directions' results for a frame end up side by side.
            const std::int64_t frame = direction == 0 ? at : frames - 1 - at;
            for (int row = 0; row < count; ++row) {
                const std::int64_t window = firstWindow + row;
                block.start[row] = projected + ((window * frames + frame) * directions + direction) * gateWidth;
            }
            // All rows' gates are computed from the previous states before the loop below
            // overwrites any state.
            weights.multiplyBlock(block, 0, weights.panels(), {});
            for (int row = 0; row < count; ++row) {
                float* gate = gates.data() + row * gateWidth;
                float* c = cell.data() + static_cast<std::size_t>(row) * size;
                float* h = state.data() + static_cast<std::size_t>(row) * size;
                // The input and forget gates lie next to each other and share the sigmoid, so one
                // call covers both; the cell candidates after them need tanh.
                GateActivations::sigmoid({gate, 2 * size});
                GateActivations::tanh({gate + 2 * hidden, size});
                GateActivations::sigmoid({gate + 3 * hidden, size});
                for (std::size_t unit = 0; unit < size; ++unit) {
                    c[unit] = gate[size + unit] * c[unit] + gate[unit] * gate[2 * size + unit];
                    // The tanh runs in place, so it works on a copy; the next step needs the cell
                    // itself unsquashed.
                    squashed[unit] = c[unit];
                }
                GateActivations::tanh(squashed);
                // Flat offset into [directions · hidden, frames, windows]. With 2 directions, 128
                // hidden and 589 frames, window 1, frame 2, reverse direction starts at (589 + 2)
                // · 256 + 128 = 151424.
                float* to = output + ((firstWindow + row) * frames + frame) * directions * hidden + direction * hidden;
                for (std::size_t unit = 0; unit < size; ++unit) {
                    h[unit] = gate[3 * size + unit] * squashed[unit];
                    to[unit] = h[unit];
                }
            }
        }
    });
}

// The tensors joined along `dim` in their order, as a balanced tree of concats.
lm_ggml_tensor* segmentationRecurrenceJoin(lm_ggml_context* context, std::vector<lm_ggml_tensor*> parts, int dim) {
    // Joining neighbours level by level copies each part about log2(n) times, where a chain would
    // copy the growing front at each concat. The list must not be empty; a single part comes back
    // as it is, without a node.
    while (parts.size() > 1) {
        std::vector<lm_ggml_tensor*> joined;
        for (std::size_t index = 0; index + 1 < parts.size(); index += 2) {
            joined.push_back(lm_ggml_concat(context, parts[index], parts[index + 1], dim));
        }
        // An odd last part moves up unjoined and stays last, which keeps the order: five parts
        // become 12, 34, 5, then 1234, 5, then 12345.
        if (parts.size() % 2 == 1) joined.push_back(parts.back());
        parts = std::move(joined);
    }
    return parts.front();
}

}  // namespace

// Frees the weight tensors along with the context, as their headers and data both lie in its
// memory.
void SegmentationRecurrence::ContextFree::operator()(lm_ggml_context* context) const noexcept { lm_ggml_free(context); }

// A step in applyGgml makes at most 17 nodes, and joining adds less than one concat a step, so 24
// leaves room; recount when adding operations there. For 2 directions and 589 frames this gives 2
// · 589 · 24 + 16 = 28288.
std::size_t SegmentationRecurrence::ggmlNodes(int directions, std::int64_t frames) noexcept {
    return static_cast<std::size_t>(directions) * static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) *
               segmentationRecurrenceStepNodes +
           segmentationRecurrenceNodes;
}

SegmentationRecurrence::SegmentationRecurrence(const Layer& layer)
    : name_(layer.name), directions_(layer.directions), hidden_(layer.hidden) {
    const auto count = static_cast<std::size_t>(4 * hidden_ * hidden_);
    if (directions_ < 1 || directions_ > 2 || hidden_ < 1) {
        throw AurenError::invalidInput("The speaker segmentation weights have an LSTM layer of an unexpected shape: " +
                                       name_ + ".");
    }
    for (int direction = 0; direction < directions_; ++direction) {
        if (layer.weights[static_cast<std::size_t>(direction)].size() != count) {
            throw AurenError::invalidInput(
                "The speaker segmentation weights have an LSTM layer of an unexpected shape: " + name_ + ".");
        }
    }
    // A ggml context has a fixed pool, so it must hold both tensors' headers, data and alignment
    // padding from the start. It is sized for two directions even when the layer has one.
    const std::size_t bytes = 2 * lm_ggml_tensor_overhead() + 2 * count * sizeof(float) + 2 * LM_GGML_MEM_ALIGN;
    context_.reset(lm_ggml_init(lm_ggml_init_params{bytes, nullptr, false}));
    if (!context_) throw AurenError::unavailable("The speaker segmentation has no memory left.");
    for (int direction = 0; direction < directions_; ++direction) {
        const auto weights = layer.weights[static_cast<std::size_t>(direction)];
        panels_[static_cast<std::size_t>(direction)] = PanelMatrix(weights, hidden_, 4 * hidden_);
        auto*& tensor = weights_[static_cast<std::size_t>(direction)];
        // ggml puts the row length first: rows of `hidden` let mul_mat turn a state [hidden,
        // windows] into [4 hidden, windows].
        tensor = lm_ggml_new_tensor_2d(context_.get(), LM_GGML_TYPE_F32, hidden_, 4 * hidden_);
        lm_ggml_format_name(tensor, "%s.hidden.%d", name_.c_str(), direction);
        std::memcpy(tensor->data, weights.data(), weights.size_bytes());
    }
}

lm_ggml_tensor* SegmentationRecurrence::apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form,
                                              Claims& claims) const {
    // The custom node finds its rows by plain arithmetic on the data pointer, which holds only for
    // contiguous input.
    if (input->ne[0] != directions_ * 4 * hidden_ || input->ne[1] < 1 || !lm_ggml_is_contiguous(input)) {
        throw AurenError::invalidInput("The speaker segmentation's layer " + name_ + " was given input of the wrong size.");
    }
    if (form == Form::ggml) return lm_ggml_set_name(applyGgml(context, input), name_.c_str());
    // The threads reach the weights through this pointer during the computation, so this object
    // must neither move nor be destroyed until the graph has run.
    claims.layer = this;
    lm_ggml_tensor* sources[] = {input};
    return lm_ggml_set_name(CustomOperation{.extents = {directions_ * hidden_, input->ne[1], input->ne[2], 1},
                                            .sources = sources}
                                .add<segmentationRecurrenceCustom>(context, claims),
                            name_.c_str());
}

lm_ggml_tensor* SegmentationRecurrence::applyGgml(lm_ggml_context* context, lm_ggml_tensor* input) const {
    const std::int64_t frames = input->ne[1], windows = input->ne[2], hidden = hidden_;
    const std::size_t unit = sizeof(float);
    std::vector<lm_ggml_tensor*> directionOutputs;
    for (int direction = 0; direction < directions_; ++direction) {
        // Each frame's state [hidden, 1, windows], by frame.
        std::vector<lm_ggml_tensor*> states(static_cast<std::size_t>(frames));
        // Null stands for the zero start: the first step leaves out the recurrent product and the
        // forget term, which would both be zero.
        lm_ggml_tensor* state = nullptr;
        lm_ggml_tensor* cell = nullptr;
        for (std::int64_t at = 0; at < frames; ++at) {
            const std::int64_t frame = direction == 0 ? at : frames - 1 - at;
            // The step's projections of every window: [4 hidden, windows].
            lm_ggml_tensor* gates = lm_ggml_view_2d(
                context, input, 4 * hidden, windows, input->nb[2],
                static_cast<std::size_t>(frame) * input->nb[1] + static_cast<std::size_t>(direction * 4 * hidden) * unit);
            if (state != nullptr) {
                gates = lm_ggml_add(context, lm_ggml_mul_mat(context, weights_[static_cast<std::size_t>(direction)], state),
                                    gates);
            }
            const auto gate = [&](lm_ggml_tensor* from, std::int64_t first, std::int64_t width) {
                // The stride comes from the source tensor because it differs: in the first step
                // the gates are still a view striding over whole windows of the input, later they
                // are a dense sum.
                return lm_ggml_view_2d(context, from, width, windows, from->nb[1], static_cast<std::size_t>(first) * unit);
            };
            lm_ggml_tensor* inputForget = lm_ggml_sigmoid(context, gate(gates, 0, 2 * hidden));
            lm_ggml_tensor* inputGate = gate(inputForget, 0, hidden);
            lm_ggml_tensor* forgetGate = gate(inputForget, hidden, hidden);
            lm_ggml_tensor* cellGate = lm_ggml_tanh(context, gate(gates, 2 * hidden, hidden));
            lm_ggml_tensor* outputGate = lm_ggml_sigmoid(context, gate(gates, 3 * hidden, hidden));
            lm_ggml_tensor* fresh = lm_ggml_mul(context, inputGate, cellGate);
            cell = cell == nullptr ? fresh : lm_ggml_add(context, lm_ggml_mul(context, forgetGate, cell), fresh);
            state = lm_ggml_mul(context, outputGate, lm_ggml_tanh(context, cell));
            lm_ggml_format_name(state, "%s.%d.%lld", name_.c_str(), direction, static_cast<long long>(frame));
            // Stored by frame rather than by step, so the join along dimension 1 is in time order
            // for the reverse direction too.
            states[static_cast<std::size_t>(frame)] = lm_ggml_reshape_3d(context, state, hidden, 1, windows);
        }
        directionOutputs.push_back(segmentationRecurrenceJoin(context, std::move(states), 1));
    }
    return segmentationRecurrenceJoin(context, std::move(directionOutputs), 0);
}

}  // namespace auren
