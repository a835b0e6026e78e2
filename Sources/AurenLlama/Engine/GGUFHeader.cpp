/*
 * Opens a model file's metadata with the GGUF reader, copies out a few descriptive strings, then
 * walks the tensor table once to add up elements and find the furthest byte of tensor data. The
 * header that is returned owns its strings, so it stays valid after the reader's context is freed.
 */
#include "AurenLlama/Engine/GGUFHeader.hpp"

#include <algorithm>
#include <cstdint>

#include "AurenLlama/Engine/LlamaModel.hpp"

#include <gguf.h>

namespace auren {

std::optional<GGUFHeader> GGUFHeader::read(const std::filesystem::path& file) {
    LlamaModel::startBackend();
    lm_gguf_context* gguf = lm_gguf_init_from_file(file.c_str(), lm_gguf_init_params{true, nullptr});
    if (gguf == nullptr) return std::nullopt;
    GGUFHeader header;
    // A key that is missing or holds another type reads as empty text, because the string getter
    // may only be asked for a string value.
    const auto text = [&](const char* key) -> std::string {
        const std::int64_t id = lm_gguf_find_key(gguf, key);
        if (id < 0 || lm_gguf_get_kv_type(gguf, id) != LM_GGUF_TYPE_STRING) return {};
        return lm_gguf_get_val_str(gguf, id);
    };
    header.name = text("general.name");
    header.architecture = text("general.architecture");
    header.sizeLabel = text("general.size_label");
    header.hasChatTemplate = !text("tokenizer.chat_template").empty();
    // Tensor offsets count from the start of the data section. With data at 4096, a tensor at
    // offset 1024 of 512 bytes ends at 5632; a file with no tensors needs just the bytes before
    // its data.
    std::uint64_t end = lm_gguf_get_data_offset(gguf);
    const std::uint64_t start = end;
    for (std::int64_t tensor = 0; tensor < lm_gguf_get_n_tensors(gguf); ++tensor) {
        end = std::max<std::uint64_t>(end, start + lm_gguf_get_tensor_offset(gguf, tensor) +
                                               lm_gguf_get_tensor_size(gguf, tensor));
        // A header's counts are the file's word: they saturate rather
        // than overflow.
        const std::int64_t* dimensions = lm_gguf_get_tensor_ne(gguf, tensor);
        std::int64_t elements = 1;
        for (int dimension = 0; dimension < LM_GGML_MAX_DIMS; ++dimension) {
            // A negative dimension counts as 0, which makes the tensor's product 0 rather than
            // negative.
            if (__builtin_mul_overflow(elements, std::max<std::int64_t>(dimensions[dimension], 0), &elements))
                elements = INT64_MAX;
        }
        if (__builtin_add_overflow(header.parameters, elements, &header.parameters)) header.parameters = INT64_MAX;
    }
    header.neededBytes = static_cast<std::int64_t>(end);
    lm_gguf_free(gguf);
    return header;
}

}  // namespace auren
