#include "AurenLlama/Engine/GGUFHeader.hpp"

#include <algorithm>

#include "AurenLlama/Engine/LlamaModel.hpp"

#include <gguf.h>

namespace auren {

std::optional<GGUFHeader> GGUFHeader::read(const std::filesystem::path& file) {
    LlamaModel::startBackend();
    lm_gguf_context* gguf = lm_gguf_init_from_file(file.c_str(), lm_gguf_init_params{true, nullptr});
    if (gguf == nullptr) return std::nullopt;
    GGUFHeader header;
    const auto text = [&](const char* key) -> std::string {
        const std::int64_t id = lm_gguf_find_key(gguf, key);
        if (id < 0 || lm_gguf_get_kv_type(gguf, id) != LM_GGUF_TYPE_STRING) return {};
        return lm_gguf_get_val_str(gguf, id);
    };
    header.name = text("general.name");
    header.architecture = text("general.architecture");
    header.hasChatTemplate = !text("tokenizer.chat_template").empty();
    std::uint64_t end = lm_gguf_get_data_offset(gguf);
    const std::uint64_t start = end;
    for (std::int64_t tensor = 0; tensor < lm_gguf_get_n_tensors(gguf); ++tensor) {
        end = std::max<std::uint64_t>(end, start + lm_gguf_get_tensor_offset(gguf, tensor) +
                                               lm_gguf_get_tensor_size(gguf, tensor));
    }
    header.neededBytes = static_cast<std::int64_t>(end);
    lm_gguf_free(gguf);
    return header;
}

}  // namespace auren
