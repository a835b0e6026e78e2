/*
 * Collects keys and tensors in a gguf context and writes the whole file in one go. The ggml
 * context holds descriptions only; each points at numbers in `kept_` or `halves_`, which must stay
 * in place until write has run. Keys and tensors therefore go in first and write comes last.
 */
#include "AurenGgml/GGUFWriter.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {

GGUFWriter::GGUFWriter(std::size_t tensorCount, Wording wording)
    : wording_(std::move(wording)), capacity_(tensorCount) {
    lm_ggml_init_params parameters{};
    parameters.mem_size = (tensorCount + 1) * lm_ggml_tensor_overhead();
    parameters.no_alloc = true;
    tensors_ = lm_ggml_init(parameters);
    file_ = lm_gguf_init_empty();
    if (tensors_ == nullptr || file_ == nullptr) {
        if (file_ != nullptr) lm_gguf_free(file_);
        if (tensors_ != nullptr) lm_ggml_free(tensors_);
        throw AurenError::io(wording_.setUp);
    }
}

GGUFWriter::~GGUFWriter() {
    lm_gguf_free(file_);
    lm_ggml_free(tensors_);
}

void GGUFWriter::text(const char* key, const std::string& value) {
    lm_gguf_set_val_str(file_, key, value.c_str());
}

void GGUFWriter::number(const char* key, std::uint32_t value) {
    lm_gguf_set_val_u32(file_, key, value);
}

void GGUFWriter::texts(const char* key, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& value : values) pointers.push_back(value.c_str());
    lm_gguf_set_arr_str(file_, key, pointers.data(), pointers.size());
}

void GGUFWriter::add(Tensor tensor) {
    const auto rank = tensor.shape.size();
    if (rank > LM_GGML_MAX_DIMS || kept_.size() == capacity_) throw AurenError::io(wording_.setUp);
    // ggml lists extents innermost first.
    std::int64_t extents[LM_GGML_MAX_DIMS] = {1, 1, 1, 1};
    // Shape {2, 3, 4} becomes extents {4, 3, 2, 1}; an empty shape is made as one extent of 1.
    for (std::size_t axis = 0; axis < rank; ++axis) extents[axis] = tensor.shape[rank - 1 - axis];
    auto* made = lm_ggml_new_tensor(tensors_, tensor.half ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32,
                                    rank == 0 ? 1 : static_cast<int>(rank), extents);
    lm_ggml_set_name(made, tensor.name.c_str());
    kept_.push_back(std::move(tensor));
    // The argument has been moved from, so the values are read here. Growing a deque at its end
    // leaves its elements in place, which keeps earlier tensors' data pointers valid.
    auto& kept = kept_.back();
    if (kept.half) {
        auto& half = halves_.emplace_back(kept.values.size());
        static_assert(sizeof(lm_ggml_fp16_t) == sizeof(std::uint16_t));
        lm_ggml_fp32_to_fp16_row(kept.values.data(), reinterpret_cast<lm_ggml_fp16_t*>(half.data()),
                                 static_cast<int64_t>(kept.values.size()));
        made->data = half.data();
    } else {
        made->data = kept.values.data();
    }
    lm_gguf_add_tensor(file_, made);
}

void GGUFWriter::write(int fd) const {
    // fclose also closes the descriptor under the stream, so the stream gets a duplicate and the
    // caller's `fd` stays open.
    const int copy = ::dup(fd);
    FILE* stream = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (stream == nullptr) {
        if (copy >= 0) ::close(copy);
        throw AurenError::io(wording_.write);
    }
    const bool written = lm_gguf_write_to_file_ptr(file_, stream, false);
    // Closing flushes buffered bytes and can fail by itself, so its result counts as well.
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) throw AurenError::io(wording_.write);
}

}  // namespace auren
