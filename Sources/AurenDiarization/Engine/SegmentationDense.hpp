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
// tensors of their own shapes ("<name>.weight" [inputs, outputs] and, where
// it has one, "<name>.bias" [outputs], in F32) in a context this object
// owns. A layer of `taps` taps a `stride` apart is a convolution (the sinc
// filters, SincNet's convolutions): its input [channels, frames in,
// windows], each output frame's row the taps' frames one after the other
// (weights of `taps` × channels, channels innermost), so its frames out are
// (frames in − taps) / stride + 1.
//
// A node takes one of two forms: ggml's own operations (mul_mat, add,
// leaky_relu), or one custom operation over the weights as a PanelMatrix.
// The network runs the custom one: Bench/AurenDiarization/
// SegmentationNodeBench.cpp, six 10 s windows on two threads (the sinc
// filters over the six one after the other), medians of five interleaved
// rounds, panel against ggml's:
//   sinc           251 taps every 10 → 80     39.2 ms against 220 ms
//   sincnet.conv.1 5 × 80 → 60                11.1 ms against 91.8 ms
//   sincnet.conv.2 5 × 60 → 60                 2.7 ms against 34.2 ms
//   lstm.0.input    60 → 1024                  3.2 ms against 37.3 ms
//   lstm.1.input   256 → 1024                 11.5 ms against 37.8 ms
//   linear.0       256 → 128                   1.8 ms against  5.4 ms
//   linear.1       128 → 128                   1.0 ms against  3.3 ms
//   classifier     128 → 7                     0.31 ms against 0.47 ms
class SegmentationDense {
public:
    enum class Form { ggml, panel };

    struct Layer {
        std::string name;
        // `outputs` rows of `inputs` values (ggml's [inputs, outputs]).
        std::span<const float> weights;
        // None, or one a output.
        std::span<const float> bias;
        // Values of a row: taps × channels.
        std::int64_t inputs = 0;
        std::int64_t outputs = 0;
        bool leaky = false;
        float leakySlope = 0.01f;
        std::int64_t taps = 1;
        std::int64_t stride = 1;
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
    std::int64_t taps() const noexcept { return taps_; }
    std::int64_t stride() const noexcept { return stride_; }
    // The panel form's bias and activation.
    PanelMatrix::Epilogue epilogue() const noexcept;

    // The layer's node over `input` ([channels, frames, windows], each
    // frame's channels contiguous, the frames and windows at any stride) in
    // `context`, of `form` (for a convolution ggml's form is a sum of
    // products over views a tap apart, or im2col and mul_mat for one channel), named after the
    // layer (ggml's form: "<name>.product", "<name>.biased" before the leaky
    // ReLU, "<name>"); a panel node's threads claim their work from
    // `claims`, which must outlive the computation.
    lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form, Claims& claims) const;

private:
    struct ContextFree {
        void operator()(lm_ggml_context* context) const noexcept;
    };

    std::string name_;
    std::int64_t taps_ = 1;
    std::int64_t stride_ = 1;
    PanelMatrix panel_;
    bool leaky_ = false;
    float leakySlope_ = 0;
    std::unique_ptr<lm_ggml_context, ContextFree> context_;
    lm_ggml_tensor* weight_ = nullptr;
    lm_ggml_tensor* bias_ = nullptr;
};

}  // namespace auren
