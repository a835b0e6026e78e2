#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

class SafetensorsFile;

// The engine's weights as ggml tensors, copied from a checked safetensors
// file into one context that this object owns. Every floating-point tensor
// (F32, F16, BF16) becomes an F32 tensor of the same elements; other dtypes
// are left out. Shapes are given as the file writes them (outermost first,
// a linear layer's weight as [out, in]); ggml holds them innermost first.
class PocketWeights {
public:
    // Refuses (`AurenError::invalidInput`) a tensor of more than four
    // dimensions.
    static PocketWeights fromSafetensors(const SafetensorsFile& file);

    PocketWeights(PocketWeights&& other) noexcept;
    PocketWeights& operator=(PocketWeights&& other) noexcept;
    PocketWeights(const PocketWeights&) = delete;
    PocketWeights& operator=(const PocketWeights&) = delete;
    ~PocketWeights();

    bool contains(const std::string& name) const;
    // The tensor of that name and shape; a missing one or another shape is
    // refused with `AurenError::invalidInput` naming the tensor.
    lm_ggml_tensor* tensor(const std::string& name, const std::vector<std::int64_t>& shape) const;
    // The elements of the tensor of that name and shape, row-major as the
    // file writes them; refused as `tensor` refuses.
    std::vector<float> values(const std::string& name, const std::vector<std::int64_t>& shape) const;
    // The tensor's shape as the file writes it (outermost first).
    std::vector<std::int64_t> shape(const std::string& name) const;

private:
    PocketWeights() = default;
    lm_ggml_tensor* find(const std::string& name) const;

    lm_ggml_context* context_ = nullptr;
    std::map<std::string, lm_ggml_tensor*> tensors_;
};

}  // namespace auren
