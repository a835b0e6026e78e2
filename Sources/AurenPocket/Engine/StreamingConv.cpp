/*
 * Runs a causal convolution over a stream in pieces. The constructor checks the sizes and fills
 * the history with zeros; each step puts that history before the new frames, convolves, and saves
 * the tail for the next step. Calls must therefore follow the order of the stream, and a copy
 * shares the weights but continues with a history of its own.
 */
#include "AurenPocket/Engine/StreamingConv.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

StreamingConv::StreamingConv(std::vector<float> weight, std::vector<float> bias, std::int64_t outputs,
                             std::int64_t inputs, std::int64_t kernel, std::int64_t dilation)
    : weight_(std::make_shared<const std::vector<float>>(std::move(weight))),
      bias_(std::move(bias)),
      outputs_(outputs),
      inputs_(inputs),
      kernel_(kernel),
      dilation_(dilation) {
    // The members are measured, not the parameters, which have been moved from by now.
    const bool fits = outputs > 0 && inputs > 0 && kernel > 0 && dilation > 0 &&
                      static_cast<std::int64_t>(weight_->size()) == outputs * inputs * kernel &&
                      (bias_.empty() || static_cast<std::int64_t>(bias_.size()) == outputs);
    if (!fits) throw AurenError::invalidInput("The natural voices' decoder has a convolution it cannot run.");
    // A kernel of 3 with dilation 2 keeps 4 frames for each input; a kernel of 1 keeps none.
    history_.assign(static_cast<std::size_t>(inputs * (kernel - 1) * dilation), 0.0f);
}

std::vector<float> StreamingConv::step(const std::vector<float>& input, std::int64_t frames) {
    // Checked before any state changes, so a refused call leaves the history as it was. Zero
    // frames pass and give an empty result.
    if (frames < 0 || static_cast<std::int64_t>(input.size()) != inputs_ * frames) {
        throw AurenError::invalidInput("The natural voices' decoder was given frames of the wrong width.");
    }
    const std::int64_t kept = (kernel_ - 1) * dilation_;
    const std::int64_t length = kept + frames;
    std::vector<float> padded(static_cast<std::size_t>(inputs_ * length));
    for (std::int64_t in = 0; in < inputs_; ++in) {
        for (std::int64_t index = 0; index < kept; ++index) padded[in * length + index] = history_[in * kept + index];
        for (std::int64_t index = 0; index < frames; ++index) {
            padded[in * length + kept + index] = input[in * frames + index];
        }
    }
    // Frames innermost: each tap adds a weighted run of input frames.
    std::vector<float> result(static_cast<std::size_t>(outputs_ * frames));
    for (std::int64_t output = 0; output < outputs_; ++output) {
        float* target = result.data() + output * frames;
        const float bias = bias_.empty() ? 0.0f : bias_[output];
        for (std::int64_t frame = 0; frame < frames; ++frame) target[frame] = bias;
        for (std::int64_t in = 0; in < inputs_; ++in) {
            const float* taps = weight_->data() + (output * inputs_ + in) * kernel_;
            for (std::int64_t tap = 0; tap < kernel_; ++tap) {
                const float weight = taps[tap];
                // Tap 0 weighs the oldest frame. With kernel 3 and dilation 2, output frame f
                // reads padded positions f, f + 2 and f + 4, the last being input frame f itself.
                const float* source = padded.data() + in * length + tap * dilation_;
                for (std::int64_t frame = 0; frame < frames; ++frame) target[frame] += weight * source[frame];
            }
        }
    }
    for (std::int64_t in = 0; in < inputs_; ++in) {
        for (std::int64_t index = 0; index < kept; ++index) {
            // Keeps the last frames of padded, not just of the input: with 4 kept and 1 new frame,
            // three old ones move down and the new one joins them.
            history_[in * kept + index] = padded[in * length + frames + index];
        }
    }
    return result;
}

}  // namespace auren
