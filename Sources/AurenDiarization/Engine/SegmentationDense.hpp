#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "AurenDiarization/Engine/OperationClaims.hpp"
#include "AurenDiarization/Engine/PanelMatrix.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// One dense layer of the segmentation network over every frame of an F32
// [inputs, frames, windows] tensor: weights · x + bias, then a leaky ReLU
// where the layer has one ([outputs, frames, windows]). Its weights are
// tensors of their own shapes ("<name>.weight" [inputs, outputs] and
// "<name>.bias" [outputs], in F32) in a context this object owns.
//
// A node takes one of two forms: ggml's own operations (mul_mat, add,
// leaky_relu), or one custom operation over the weights as a PanelMatrix.
// The network runs the custom one: Bench/AurenDiarization/
// SegmentationNodeBench.cpp, six 10 s windows (589 frames each) on two
// threads, medians of five interleaved rounds, panel against ggml's:
//   lstm.0.input  60 → 1024    3.2 ms against 37.3 ms
//   lstm.1.input 256 → 1024   11.8 ms against 34.9 ms
//   linear.0     256 → 128     2.0 ms against  5.0 ms
//   linear.1     128 → 128     1.0 ms against  3.6 ms
//   classifier   128 → 7       0.33 ms against 0.38 ms (0.51 ms in another run)
class SegmentationDense {
public:
    enum class Form { ggml, panel };

    struct Layer {
        std::string name;
        // `outputs` rows of `inputs` values (ggml's [inputs, outputs]).
        std::span<const float> weights;
        std::span<const float> bias;
        std::int64_t inputs = 0;
        std::int64_t outputs = 0;
        bool leaky = false;
        float leakySlope = 0.01f;
    };

    // What a panel node's threads share while its graph lives: one per node,
    // made fresh for each computation.
    struct Claims : OperationClaims {
        const SegmentationDense* layer = nullptr;
    };

    SegmentationDense() = default;
    // Refuses (AurenError::invalidInput) sizes that do not fit (as PanelMatrix).
    explicit SegmentationDense(const Layer& layer);
    SegmentationDense(SegmentationDense&&) noexcept = default;
    SegmentationDense& operator=(SegmentationDense&&) noexcept = default;
    ~SegmentationDense() = default;

    std::int64_t inputs() const noexcept { return panel_.depth(); }
    std::int64_t outputs() const noexcept { return panel_.outputs(); }
    const PanelMatrix& panel() const noexcept { return panel_; }
    // The panel form's bias and activation.
    PanelMatrix::Epilogue epilogue() const noexcept;

    // The layer's node over `input` in `context`, of `form`, named after the
    // layer (ggml's form: "<name>.product", "<name>.biased" before the leaky
    // ReLU, "<name>"); a panel node's threads claim their work from
    // `claims`, which must outlive the computation.
    lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form, Claims& claims) const;

private:
    struct ContextFree {
        void operator()(lm_ggml_context* context) const noexcept;
    };

    std::string name_;
    PanelMatrix panel_;
    bool leaky_ = false;
    float leakySlope_ = 0;
    std::unique_ptr<lm_ggml_context, ContextFree> context_;
    lm_ggml_tensor* weight_ = nullptr;
    lm_ggml_tensor* bias_ = nullptr;
};

}  // namespace auren
