#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// The engine's weights as ggml tensors, read by ggml's GGUF reader from the
// file PocketWeightsConverter wrote into one context that this object owns:
// F32 tensors under their full names. Shapes are given as the model writes
// them (outermost first, a linear layer's weight as [out, in]); ggml holds
// them innermost first.
class PocketWeights {
public:
    // Refuses (`AurenError::invalidInput`, one sentence naming the file) a
    // file that cannot be read whole as GGUF, that another converter or
    // version wrote, whose names do not match its tensors or that holds a
    // tensor of another type than F32.
    static PocketWeights load(const std::filesystem::path& path);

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
