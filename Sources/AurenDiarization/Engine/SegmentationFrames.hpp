#pragma once

#include <cstdint>
#include <vector>

namespace auren {

// Where the frames of a stack of unpadded strided layers (convolutions and
// pools) fall in its input: each layer turns n inputs into
// floor((n - kernel) / stride) + 1 outputs. Frame i sees the input samples
// [i · step, i · step + receptiveField).
class SegmentationFrames {
public:
    struct Layer {
        std::int64_t kernel = 1;
        std::int64_t stride = 1;
        bool operator==(const Layer&) const = default;
    };

    // The layers from the input on; refuses (AurenError::invalidInput) an
    // empty stack or a kernel or stride below 1.
    SegmentationFrames(std::vector<Layer> layers, double sampleRate);

    const std::vector<Layer>& layers() const noexcept { return layers_; }
    double sampleRate() const noexcept { return sampleRate_; }
    // Input samples between the starts of consecutive frames.
    std::int64_t step() const noexcept { return step_; }
    // Input samples one frame depends on.
    std::int64_t receptiveField() const noexcept { return receptiveField_; }
    // Frames of `samples` input samples (0 when fewer than the receptive field).
    std::int64_t count(std::int64_t samples) const noexcept;
    // The time in seconds of the middle of frame `index` from the input's start.
    double centerSeconds(std::int64_t index) const noexcept;

private:
    std::vector<Layer> layers_;
    double sampleRate_ = 0;
    std::int64_t step_ = 1;
    std::int64_t receptiveField_ = 1;
};

}  // namespace auren
