#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace auren {

// A transposed 1-D convolution run a few frames at a time: each call turns
// `frames` input frames into `frames * stride` output frames, exactly the
// output the whole input would give with the convolution's last
// (kernel - stride) frames trimmed, as a causal decoder wants. The tail that
// overlaps the next call's frames is kept until then.
class StreamingConvTranspose {
public:
    // `weight` as [inputs, outputs / groups, kernel] row-major; `bias` of
    // `outputs` floats or empty. Needs kernel >= stride > 0 and channels
    // that split into the groups (`AurenError::invalidInput`).
    StreamingConvTranspose(std::vector<float> weight, std::vector<float> bias, std::int64_t inputs,
                           std::int64_t outputs, std::int64_t kernel, std::int64_t stride, std::int64_t groups);

    std::int64_t inputs() const { return inputs_; }
    std::int64_t outputs() const { return outputs_; }
    std::int64_t stride() const { return stride_; }

    // `input` as [inputs][frames]; returns [outputs][frames * stride].
    std::vector<float> step(const std::vector<float>& input, std::int64_t frames);

private:
    std::shared_ptr<const std::vector<float>> weight_;  // shared by copies
    std::vector<float> bias_;
    std::int64_t inputs_;
    std::int64_t outputs_;
    std::int64_t kernel_;
    std::int64_t stride_;
    std::int64_t groups_;
    std::vector<float> tail_;  // [outputs][kernel - stride], without bias
};

}  // namespace auren
