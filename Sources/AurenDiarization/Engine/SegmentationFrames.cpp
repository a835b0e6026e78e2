/*
 * Works out how many frames a stack of strided layers yields and where they lie in time, from a
 * step and a receptive field computed once in the constructor.
 */
#include "AurenDiarization/Engine/SegmentationFrames.hpp"

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

SegmentationFrames::SegmentationFrames(std::vector<Layer> layers, double sampleRate)
    : layers_(std::move(layers)), sampleRate_(sampleRate) {
    if (layers_.empty() || !(sampleRate_ > 0)) {
        throw AurenError::invalidInput("The segmentation network has no layers to place its frames.");
    }
    for (const auto& layer : layers_) {
        if (layer.kernel < 1 || layer.stride < 1) {
            throw AurenError::invalidInput("The segmentation network has a layer without a kernel or a stride.");
        }
        step_ *= layer.stride;
    }
    // Goes from the last layer back to the input: kernel 3, stride 3 after kernel 251, stride 10
    // gives 3, then (3 - 1) · 10 + 251 = 271.
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
        receptiveField_ = (receptiveField_ - 1) * layer->stride + layer->kernel;
    }
}

std::int64_t SegmentationFrames::count(std::int64_t samples) const noexcept {
    std::int64_t length = samples;
    for (const auto& layer : layers_) {
        // Needed because division truncates toward zero: 250 samples under a kernel of 251 would
        // otherwise count as one frame.
        if (length < layer.kernel) return 0;
        length = (length - layer.kernel) / layer.stride + 1;
    }
    return length;
}

double SegmentationFrames::centerSeconds(std::int64_t index) const noexcept {
    return (static_cast<double>(index) * static_cast<double>(step_) + static_cast<double>(receptiveField_) / 2) /
           sampleRate_;
}

}  // namespace auren
