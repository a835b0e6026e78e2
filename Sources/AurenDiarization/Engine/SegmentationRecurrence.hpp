#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "AurenDiarization/Engine/OperationClaims.hpp"
#include "AurenDiarization/Engine/PanelMatrix.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// One LSTM layer's recurrence of the segmentation network over an F32
// [directions · 4 hidden, frames, windows] tensor of its input projections
// (both biases added; each direction's gates in the order input, forget,
// cell, output; the forward direction first): [directions · hidden, frames,
// windows], the state and cell starting at zero in every window, the
// reverse direction running from the last frame. Each direction's recurrent
// weights ([hidden, 4 hidden], upstream weight_hh) are also a tensor of its
// own ("<name>.hidden.<direction>", F32) in a context this object owns.
//
// A node takes one of two forms: ggml's own operations, a step a node group
// (the state times the recurrent weights with mul_mat, added to a view of
// the step's projections, sigmoid and tanh over views of the gates, mul and
// add for the cell, tanh and mul for the state; the steps' states joined
// with concat), or one custom operation that runs a few windows together,
// so each step reads the recurrent weights once for all of them. The
// network runs the custom one: Bench/AurenDiarization/SegmentationNodeBench.cpp,
// six 10 s windows on two threads, medians of five interleaved rounds,
// custom against ggml's (whose thousands of small nodes each wait for both
// threads):
//   lstm.<l>  bidirectional, 128 hidden, 589 frames   11.4 ms against 78.0 ms
class SegmentationRecurrence {
public:
    enum class Form { ggml, custom };

    struct Layer {
        std::string name;
        // Each direction's recurrent weights: 4 hidden rows of `hidden`.
        std::array<std::span<const float>, 2> weights;
        int directions = 1;
        std::int64_t hidden = 0;
    };

    // What a custom node's threads share while its graph lives: one per
    // node, made fresh for each computation.
    struct Claims : OperationClaims {
        const SegmentationRecurrence* layer = nullptr;
    };

    // The graph nodes ggml's form adds for `frames` frames (an upper bound),
    // for the graph's node limit.
    static std::size_t ggmlNodes(int directions, std::int64_t frames) noexcept;

    SegmentationRecurrence() = default;
    // Refuses (AurenError::invalidInput) directions other than 1 or 2, or
    // weights that are not 4 hidden × hidden.
    explicit SegmentationRecurrence(const Layer& layer);
    SegmentationRecurrence(SegmentationRecurrence&&) noexcept = default;
    SegmentationRecurrence& operator=(SegmentationRecurrence&&) noexcept = default;
    ~SegmentationRecurrence() = default;

    int directions() const noexcept { return directions_; }
    std::int64_t hidden() const noexcept { return hidden_; }
    const PanelMatrix& panel(int direction) const noexcept { return panels_[static_cast<std::size_t>(direction)]; }

    // The recurrence over `input` ([directions · 4 hidden, frames, windows],
    // contiguous) in `context`, of `form`, named after the layer ("<name>";
    // ggml's form names each step's state "<name>.<direction>.<frame>"); a
    // custom node's threads claim their work from `claims`, which must
    // outlive the computation.
    lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form, Claims& claims) const;

private:
    struct ContextFree {
        void operator()(lm_ggml_context* context) const noexcept;
    };

    lm_ggml_tensor* applyGgml(lm_ggml_context* context, lm_ggml_tensor* input) const;

    std::string name_;
    int directions_ = 1;
    std::int64_t hidden_ = 0;
    std::array<PanelMatrix, 2> panels_;
    std::unique_ptr<lm_ggml_context, ContextFree> context_;
    std::array<lm_ggml_tensor*, 2> weights_{};
};

}  // namespace auren
