/*
 * Runs a grouped transposed convolution chunk by chunk. Each step lays the saved tail under the
 * new frames, adds every input's scaled kernel on top, emits the part no later frame can reach and
 * saves the rest as the next tail. Because of that tail, steps must run in stream order on one
 * object, and calls on it must not overlap.
 */
#include "AurenPocket/Engine/StreamingConvTranspose.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

StreamingConvTranspose::StreamingConvTranspose(std::vector<float> weight, std::vector<float> bias, std::int64_t inputs,
                                               std::int64_t outputs, std::int64_t kernel, std::int64_t stride,
                                               std::int64_t groups)
    : weight_(std::make_shared<const std::vector<float>>(std::move(weight))),
      bias_(std::move(bias)),
      inputs_(inputs),
      outputs_(outputs),
      kernel_(kernel),
      stride_(stride),
      groups_(groups) {
    // The order matters: groups is known to be positive before the modulo and division use it.
    // kernel >= stride keeps the tail length from going negative.
    const bool fits = inputs > 0 && outputs > 0 && stride > 0 && kernel >= stride && groups > 0 &&
                      inputs % groups == 0 && outputs % groups == 0 &&
                      static_cast<std::int64_t>(weight_->size()) == inputs * (outputs / groups) * kernel &&
                      (bias_.empty() || static_cast<std::int64_t>(bias_.size()) == outputs);
    if (!fits) throw AurenError::invalidInput("The natural voices' decoder has an upsampling layer it cannot run.");
    tail_.assign(static_cast<std::size_t>(outputs * (kernel - stride)), 0.0f);
}

std::vector<float> StreamingConvTranspose::step(const std::vector<float>& input, std::int64_t frames) {
    if (frames < 0 || static_cast<std::int64_t>(input.size()) != inputs_ * frames) {
        throw AurenError::invalidInput("The natural voices' decoder was given frames of the wrong width.");
    }
    const std::int64_t overlap = kernel_ - stride_;
    // With kernel 4, stride 2 and 3 frames, overlap is 2, emitted 6 and length 8: the last frame
    // starts at 4 and its taps end at 7. With 0 frames the result is empty and the tail is copied
    // back unchanged.
    const std::int64_t emitted = frames * stride_;
    const std::int64_t length = emitted + overlap;
    const std::int64_t inputsPerGroup = inputs_ / groups_;
    const std::int64_t outputsPerGroup = outputs_ / groups_;
    std::vector<float> full(static_cast<std::size_t>(outputs_ * length), 0.0f);
    for (std::int64_t output = 0; output < outputs_; ++output) {
        for (std::int64_t index = 0; index < overlap; ++index) {
            full[output * length + index] = tail_[output * overlap + index];
        }
    }
    for (std::int64_t in = 0; in < inputs_; ++in) {
        const std::int64_t group = in / inputsPerGroup;
        for (std::int64_t local = 0; local < outputsPerGroup; ++local) {
            const std::int64_t output = group * outputsPerGroup + local;
            // Weight rows run by input, then by output within the group. With 4 inputs, 6 outputs
            // and 2 groups, input 3 with local 2 feeds output 5 from row 3 * 3 + 2 = 11, the last
            // of 12.
            const float* taps = weight_->data() + (in * outputsPerGroup + local) * kernel_;
            float* target = full.data() + output * length;
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                const float value = input[in * frames + frame];
                for (std::int64_t tap = 0; tap < kernel_; ++tap) target[frame * stride_ + tap] += value * taps[tap];
            }
        }
    }
    std::vector<float> result(static_cast<std::size_t>(outputs_ * emitted));
    for (std::int64_t output = 0; output < outputs_; ++output) {
        // Bias goes only into emitted samples. In the tail it would be added again by the next
        // step.
        const float bias = bias_.empty() ? 0.0f : bias_[output];
        for (std::int64_t index = 0; index < emitted; ++index) {
            result[output * emitted + index] = full[output * length + index] + bias;
        }
        for (std::int64_t index = 0; index < overlap; ++index) {
            tail_[output * overlap + index] = full[output * length + emitted + index];
        }
    }
    return result;
}

}  // namespace auren
