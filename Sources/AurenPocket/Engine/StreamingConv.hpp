#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace auren {

// A causal 1-D convolution (stride 1) run a few frames at a time: each
// output frame sees its own input frame and the (kernel - 1) * dilation
// before it, zeros before the first. Each call gives exactly the output
// frames the whole input would give; the input frames the next call still
// needs are kept until then.
class StreamingConv {
public:
    // `weight` as [outputs, inputs, kernel] row-major; `bias` of `outputs`
    // floats or empty (`AurenError::invalidInput` when they do not fit).
    StreamingConv(std::vector<float> weight, std::vector<float> bias, std::int64_t outputs, std::int64_t inputs,
                  std::int64_t kernel, std::int64_t dilation = 1);

    std::int64_t inputs() const { return inputs_; }
    std::int64_t outputs() const { return outputs_; }

    // `input` as [inputs][frames]; returns [outputs][frames].
    std::vector<float> step(const std::vector<float>& input, std::int64_t frames);

private:
    std::shared_ptr<const std::vector<float>> weight_;  // shared by copies
    std::vector<float> bias_;
    std::int64_t outputs_;
    std::int64_t inputs_;
    std::int64_t kernel_;
    std::int64_t dilation_;
    std::vector<float> history_;  // [inputs][(kernel - 1) * dilation]
};

}  // namespace auren
