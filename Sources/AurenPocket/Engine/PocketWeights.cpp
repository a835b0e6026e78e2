#include "AurenPocket/Engine/PocketWeights.hpp"

#include <cstring>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Weights/SafetensorsFile.hpp"

#include <ggml.h>

namespace auren {

namespace {

[[noreturn]] void pocketWeightsRefuse(const std::string& reason) {
    throw AurenError::invalidInput("The natural voices' weights do not fit the engine (" + reason +
                                   "). Reinstall the natural voices with murmel setup --natural-voices.");
}

}  // namespace

PocketWeights::PocketWeights(PocketWeights&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), tensors_(std::move(other.tensors_)) {}

PocketWeights& PocketWeights::operator=(PocketWeights&& other) noexcept {
    if (this != &other) {
        PocketWeights old(std::move(*this));
        context_ = std::exchange(other.context_, nullptr);
        tensors_ = std::move(other.tensors_);
    }
    return *this;
}

bool PocketWeights::contains(const std::string& name) const { return tensors_.contains(name); }

lm_ggml_tensor* PocketWeights::find(const std::string& name) const {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) pocketWeightsRefuse("no tensor " + name);
    return found->second;
}

namespace {

std::string pocketWeightsShapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t index = 0; index < shape.size(); ++index) {
        if (index > 0) text += ", ";
        text += std::to_string(shape[index]);
    }
    return text + "]";
}

}  // namespace

PocketWeights::~PocketWeights() {
    if (context_ != nullptr) lm_ggml_free(context_);
}

PocketWeights PocketWeights::fromSafetensors(const SafetensorsFile& file) {
    std::vector<std::string> names;
    std::size_t bytes = 0;
    for (const std::string& name : file.names()) {
        const SafetensorsTensor& tensor = file.tensor(name, file.dtype(name));
        if (tensor.dtype != SafetensorsDType::f32 && tensor.dtype != SafetensorsDType::f16 &&
            tensor.dtype != SafetensorsDType::bf16) {
            continue;
        }
        if (tensor.shape.size() > LM_GGML_MAX_DIMS) pocketWeightsRefuse(name + " has more than four dimensions");
        names.push_back(name);
        bytes += tensor.elementCount() * sizeof(float) + LM_GGML_MEM_ALIGN;
    }
    PocketWeights weights;
    const lm_ggml_init_params params{bytes + (names.size() + 1) * lm_ggml_tensor_overhead(), nullptr, false};
    weights.context_ = lm_ggml_init(params);
    if (weights.context_ == nullptr) throw AurenError::unavailable("The natural voices' weights do not fit in memory.");
    for (const std::string& name : names) {
        const SafetensorsTensor& source = file.tensor(name, file.dtype(name));
        std::int64_t extents[LM_GGML_MAX_DIMS] = {1, 1, 1, 1};
        const std::size_t rank = source.shape.size();
        for (std::size_t index = 0; index < rank; ++index) {
            extents[index] = static_cast<std::int64_t>(source.shape[rank - 1 - index]);
        }
        lm_ggml_tensor* tensor =
            lm_ggml_new_tensor(weights.context_, LM_GGML_TYPE_F32, rank == 0 ? 1 : static_cast<int>(rank), extents);
        const std::vector<float> values = file.floats(name);
        std::memcpy(tensor->data, values.data(), values.size() * sizeof(float));
        weights.tensors_.emplace(name, tensor);
    }
    return weights;
}

std::vector<std::int64_t> PocketWeights::shape(const std::string& name) const {
    const lm_ggml_tensor* tensor = find(name);
    const int rank = lm_ggml_n_dims(tensor);
    std::vector<std::int64_t> shape;
    for (int index = rank - 1; index >= 0; --index) shape.push_back(tensor->ne[index]);
    return shape;
}

lm_ggml_tensor* PocketWeights::tensor(const std::string& name, const std::vector<std::int64_t>& expected) const {
    lm_ggml_tensor* found = find(name);
    const std::vector<std::int64_t> actual = shape(name);
    // ggml drops trailing dimensions of one; compare with them dropped too.
    std::vector<std::int64_t> wanted = expected;
    while (wanted.size() > 1 && wanted.front() == 1) wanted.erase(wanted.begin());
    if (actual != wanted) {
        pocketWeightsRefuse(name + " has the shape " + pocketWeightsShapeText(actual) + " instead of " +
                            pocketWeightsShapeText(expected));
    }
    return found;
}

std::vector<float> PocketWeights::values(const std::string& name, const std::vector<std::int64_t>& shape) const {
    const lm_ggml_tensor* found = tensor(name, shape);
    const auto* data = static_cast<const float*>(found->data);
    return {data, data + lm_ggml_nelements(found)};
}

}  // namespace auren
