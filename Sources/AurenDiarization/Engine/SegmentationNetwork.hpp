#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SegmentationBlockEnd.hpp"
#include "AurenDiarization/Engine/SegmentationDense.hpp"
#include "AurenDiarization/Engine/SegmentationFrames.hpp"
#include "AurenDiarization/Engine/SegmentationRecurrence.hpp"

namespace auren {

class DiarizationWeights;

// The speaker segmentation network on ggml, from the converted weights of
// role `role` (tensors "<role>.<name>" with the upstream names):
//   the waveform's instance norm ("sincnet.wav_norm1d");
//   SincNet: the learned sinc band-pass filters ("sincnet.conv1d.0.filterbank",
//   stride 10), their output's magnitude, then each block i a max-pool of 3
//   every 3, an instance norm ("sincnet.norm1d.<i>") and a leaky ReLU, the
//   blocks after the first opening with a convolution ("sincnet.conv1d.<i>");
//   a multi-layer LSTM ("lstm.*_l<n>", bidirectional when "_reverse" weights
//   are there);
//   the linear layers ("linear.<i>"), each followed by a leaky ReLU;
//   the classifier ("classifier") and a log-softmax over its classes.
// Every size is read from the tensors; the strides, pools, the 16 kHz input,
// norms' epsilon 1e-5 and the leaky slope 0.01 are those of the layer kinds.
// Loading refuses (AurenError::invalidInput) weights that lack a tensor or
// hold one of a shape that does not fit the others.
//
// The graph's nodes are named after their layers ("sinc", "sincnet.<i>",
// "sincnet.conv.<i>", "lstm.<l>.input", "lstm.<l>", "linear.<i>",
// "classifier"). Its operations run in F32 (the F16 weights widened), with
// channels innermost: each convolution's output frame reads its taps ×
// channels in one run; the LSTM's input projections of both directions are
// one product over every frame, and its recurrences run a few windows
// together, so each step reads the recurrent weights once for all of them.
// The products, the block ends (the sinc block's too, which reads each
// window's rows through its waveform norm) and the LSTM's recurrences have
// ggml's own operations as a second form (Options); the network runs the
// custom operations, which the same benchmark run shows faster by more than
// 10 % on every node.
class SegmentationNetwork {
public:
    // Which block's output `run` returns.
    enum class Block { sincnet, firstRecurrentLayer, classifier };

    // One window's output: `frames` rows of `width` values, row after row.
    struct Frames {
        std::int64_t frames = 0;
        std::int64_t width = 0;
        std::vector<float> values;
    };

    // The form of the nodes that have two (the benchmarks and tests set the other).
    struct Options {
        // The products (the sinc filters, SincNet's convolutions, the LSTM
        // layers' input projections, the linear layers, the classifier): the
        // panel product, ggml's operations being 1.5 to 12 times slower on
        // these shapes (SegmentationDense).
        SegmentationDense::Form dense = SegmentationDense::Form::panel;
        // The ends of the SincNet blocks after the first (pool, norm, leaky
        // ReLU): the custom kernel, ggml's operations being 12 times slower
        // (SegmentationBlockEnd).
        SegmentationBlockEnd::Form blockEnd = SegmentationBlockEnd::Form::custom;
        // The first block's end, over the sinc filters' rows read through
        // each window's waveform norm: the custom kernel, ggml's operations
        // (a view, scale, add and abs for each window before the steps
        // above, the windows joined with concat) being 2.8 times slower
        // (SegmentationBlockEnd::applySinc).
        SegmentationBlockEnd::Form sincBlockEnd = SegmentationBlockEnd::Form::custom;
        // The LSTM layers' recurrences: the custom kernel, ggml's operations
        // (a node group a step, the graph's node limit raised for them)
        // being 7 times slower (SegmentationRecurrence).
        SegmentationRecurrence::Form recurrence = SegmentationRecurrence::Form::custom;
    };

    static std::unique_ptr<SegmentationNetwork> load(std::shared_ptr<const DiarizationWeights> weights,
                                                     const std::string& role = "segmentation");
    static std::unique_ptr<SegmentationNetwork> load(std::shared_ptr<const DiarizationWeights> weights,
                                                     const std::string& role, Options options);
    SegmentationNetwork(const SegmentationNetwork&) = delete;
    SegmentationNetwork& operator=(const SegmentationNetwork&) = delete;
    ~SegmentationNetwork();

    // The input's sample rate and where the output frames fall in it.
    const SegmentationFrames& frames() const noexcept { return *frames_; }
    // Classes of the classifier (the log-probabilities' width).
    std::int64_t classCount() const noexcept { return classes_; }

    // Runs the windows (16 kHz samples, all of one length, at least the
    // receptive field) as one batch in one graph on `threads` threads and
    // returns each window's output of `upTo`: log-probabilities per frame
    // for the classifier. Refuses (AurenError::invalidInput) windows of
    // unequal or too short length; a failed computation is
    // AurenError::unavailable.
    std::vector<Frames> run(const std::vector<std::span<const float>>& windows, int threads,
                            Block upTo = Block::classifier) const;

    // The same for the windows of `length` samples from `starts` in `track`
    // (samples past its end are silence), which may overlap: where they start
    // a whole number of sinc strides apart, the sinc filters run once over
    // the stretch they cover, each window's waveform norm applied to their
    // outputs (the filters are linear), so the stretch should be no longer
    // than its windows. Refuses a negative start or a length below the
    // receptive field (AurenError::invalidInput).
    std::vector<Frames> run(std::span<const float> track, const std::vector<std::int64_t>& starts, std::int64_t length,
                            int threads, Block upTo = Block::classifier) const;

    // The loaded layers (the implementation's own).
    struct Layers;

private:

    SegmentationNetwork() = default;
    // The windows at `starts` (whole numbers of sinc strides) in `samples`.
    std::vector<Frames> runStored(const std::vector<float>& samples, const std::vector<std::int64_t>& starts,
                                  std::int64_t length, int threads, Block upTo) const;

    Options options_;
    std::unique_ptr<Layers> layers_;
    std::unique_ptr<SegmentationFrames> frames_;
    std::int64_t classes_ = 0;
};

}  // namespace auren
