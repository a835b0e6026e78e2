#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// Copies of the engine's F32 weight matrices, as F16 or as they are, each in
// a context of its own, freed with this object. Only the matrices' storage
// changes: the arithmetic of a product stays F32.
class PocketMatrices {
public:
    enum class Storage {
        full,  // F32, as loaded
        half,  // F16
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
