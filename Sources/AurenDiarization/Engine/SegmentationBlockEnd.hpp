#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/OperationClaims.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// The end of a SincNet block of the segmentation network over an F32
// [channels, frames, windows] tensor (channels innermost): a max-pool of 3
// every 3, the instance norm over each window's pooled frames (biased
// variance, epsilon 1e-5) with the block's scale and shift, and the leaky
// ReLU (slope 0.01): [channels, frames', windows]. The scale and shift are
// also tensors of their own shape ("<name>.weight", "<name>.bias": [1,
// channels], F32) in a context this object owns.
//
// A node takes one of two forms: ggml's own operations (transpose, pool_1d,
// norm, mul, add, leaky_relu, transpose), or one custom operation whose
// loops run over a group of channels innermost, so the compiler turns them
// into vector code (of AVX2 where the processor has it). The network runs
// the custom one: Bench/AurenDiarization/SegmentationNodeBench.cpp, six
// 10 s windows on two threads, medians of five interleaved rounds, custom
// against ggml's (whose pool and norm want frames innermost, so the node
// transposes there and back):
//   sincnet.1  60 channels, 5321 frames in   1.2 ms against 13.9 ms
//   sincnet.2  60 channels, 1769 frames in   0.39 ms against 4.8 ms
// and the first block's over the sinc filters' rows of the six windows one
// after the other (applySinc; ggml's form a view, scale, add and abs for
// each window before the steps above, the windows joined with concat):
//   sincnet.0  80 channels, 95975 rows, 5325 frames a window   35.9 ms against 100 ms
class SegmentationBlockEnd {
public:
    enum class Form { ggml, custom };

    struct Layer {
        std::string name;
        std::span<const float> scale;
        std::span<const float> shift;
    };

    // The first block's input: the sinc filters' outputs over a stretch of
    // samples, [channels, rows, 1], each window's rows from its first one,
    // each value read as |scale · value + shift[channel]| through the affine
    // map its waveform norm makes of the filters' outputs (scales: one a
    // window; shifts: channels a window, also as `shiftTensor`, an F32
    // [channels, 1, windows] tensor of the same values for ggml's form).
    struct SincWindows {
        std::span<const std::int64_t> firstRows;
        std::span<const float> scales;
        std::span<const float> shifts;
        lm_ggml_tensor* shiftTensor = nullptr;
        // Pooled frames of each window.
        std::int64_t frames = 0;
    };

    // What a custom node's threads share while its graph lives: one per
    // node, made fresh for each computation.
    struct Claims : OperationClaims {
        const SegmentationBlockEnd* block = nullptr;
        const SincWindows* sinc = nullptr;
    };

    // The custom kernel's work on one window and group of channels: input
    // frame f's channels at rows + f · channels, the pooled frames' at
    // pooled + f · channels (both from channel 0). For the sinc filters'
    // rows (`shifts` not null) each value first becomes |scale · value +
    // shifts[channel - firstChannel]|.
    struct Group {
        const float* rows = nullptr;
        float* pooled = nullptr;
        std::int64_t frames = 0;
        std::int64_t channels = 0;
        std::int64_t firstChannel = 0;
        std::int64_t groupChannels = 0;
        float scale = 1;
        const float* shifts = nullptr;
    };

    // Channels of one group: whole frames of the real network, read in one stream.
    static constexpr std::int64_t channelGroup = 128;
    static constexpr std::int64_t poolSize = 3;

    SegmentationBlockEnd() = default;
    // Refuses (AurenError::invalidInput) a scale and shift of unequal or no length.
    explicit SegmentationBlockEnd(const Layer& layer);
    SegmentationBlockEnd(SegmentationBlockEnd&&) noexcept = default;
    SegmentationBlockEnd& operator=(SegmentationBlockEnd&&) noexcept = default;
    ~SegmentationBlockEnd() = default;

    std::int64_t channels() const noexcept { return static_cast<std::int64_t>(scale_.size()); }

    // The custom kernel over one group (at most channelGroup channels).
    void endGroup(const Group& group) const;

    // The block's end over `input` in `context`, of `form`, named after the
    // block ("<name>"; ggml's form names its steps "<name>.<step>"); a custom
    // node's threads claim their work from `claims`, which must outlive the
    // computation.
    lm_ggml_tensor* apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form, Claims& claims) const;
    // The same for the first block over the sinc filters' rows of `windows`
    // ([channels, frames, windows] out): ggml's form reads each window's rows
    // through a view, scale, add and abs, then runs the steps above on it and
    // joins the windows with concat ("<name>.window.<w>" each). `windows`
    // must outlive the computation too.
    lm_ggml_tensor* applySinc(lm_ggml_context* context, lm_ggml_tensor* rows, const SincWindows& windows, Form form,
                              Claims& claims) const;

private:
    struct ContextFree {
        void operator()(lm_ggml_context* context) const noexcept;
    };

    std::string name_;
    std::vector<float> scale_;
    std::vector<float> shift_;
    std::unique_ptr<lm_ggml_context, ContextFree> context_;
    lm_ggml_tensor* scaleTensor_ = nullptr;
    lm_ggml_tensor* shiftTensor_ = nullptr;
};

}  // namespace auren
