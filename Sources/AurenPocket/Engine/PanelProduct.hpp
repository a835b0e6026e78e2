#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace auren {

// A weight matrix kept for products with many columns (the audio decoder's
// convolutions and transformer run a frame's 16 to 1920 rows at once): F16
// copies of its weights in panels of `panelWidth` outputs, each panel input
// after input (the panel's outputs' weights of one input side by side, zero
// past the last output). `multiply` gives W x for F32 columns x with F32
// sums: an output of a column is the sum, over the inputs in order and from
// zero, of each weight times its input, one rounded product and one rounded
// sum at a time (no fused multiply-add). So the floats are the same on every
// machine, with or without wide registers, however the work is split (the
// engines' one panel kernel, EngineKernels::multiplyPanel, in its exact form).
class PanelProduct {
public:
    static constexpr std::int64_t panelWidth = 16;

    // How `multiply` runs; both give the same floats.
    enum class Lanes {
        best,      // 8 lanes and hardware F16 conversion where EngineKernels::vectorLanes() says so
        portable,  // plain arithmetic only
    };

    // `values` holds outputs rows of `inputs` weights (ggml's [inputs,
    // outputs]); refused (`AurenError::invalidInput`) when the sizes differ.
    PanelProduct(std::span<const float> values, std::int64_t inputs, std::int64_t outputs,
                 Lanes lanes = Lanes::best);

    std::int64_t inputs() const { return inputs_; }
    std::int64_t outputs() const { return outputs_; }

    // Writes output o of column c to out[c * outputStride + o] for the
    // columns [0, count) whose inputs start at columns + c * columnStride,
    // with bias[o] added to the sum where `bias` is given: the share `part`
    // of `parts` equal shares of the work (call each part once, on any
    // threads, for the whole product).
    void multiply(const float* columns, std::size_t columnStride, std::int64_t count, const float* bias, float* out,
                  std::size_t outputStride, int part, int parts) const;

private:
    void multiplyPanels(const float* columns, std::size_t columnStride, std::int64_t firstColumn,
                        std::int64_t endColumn, std::int64_t firstPanel, std::int64_t endPanel, const float* bias,
                        float* out, std::size_t outputStride) const;

    std::int64_t inputs_ = 0;
    std::int64_t outputs_ = 0;
    std::int64_t panels_ = 0;
    std::vector<std::uint16_t> halves_;  // F16 bits, panel after panel
    bool wide_ = false;
};

}  // namespace auren
