#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// Copies of the engine's F32 weight matrices, as F16, as ggml's 8-bit
// blocks or as they are, each in a context of its own, freed with this
// object. A product with F16 weights rounds its other operand to F16, one
// with 8-bit weights to 8-bit blocks of its own; sums stay F32.
class PocketMatrices {
public:
    enum class Storage {
        full,     // F32, as loaded
        half,     // F16
        eightBit, // Q8_0 (blocks of 32 along a row, one F16 scale each); F16
                  // where a row is not whole blocks
    };

    PocketMatrices() = default;
    PocketMatrices(const PocketMatrices&) = delete;
    PocketMatrices& operator=(const PocketMatrices&) = delete;
    ~PocketMatrices();

    // A [inner, outer] copy of `values` (inner fastest) in `storage`.
    lm_ggml_tensor* add(std::span<const float> values, std::int64_t inner, std::int64_t outer, Storage storage);
    // The same of a two-dimensional F32 tensor; `full` gives the tensor back.
    lm_ggml_tensor* add(lm_ggml_tensor* source, Storage storage);

private:
    std::vector<lm_ggml_context*> contexts_;
};

}  // namespace auren
