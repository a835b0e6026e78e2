#include "AurenPocket/Engine/PocketMatrices.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"

#if AUREN_POCKET_GGML
#include <ggml.h>
#endif

namespace auren {

#if AUREN_POCKET_GGML

PocketMatrices::~PocketMatrices() {
    for (lm_ggml_context* context : contexts_) lm_ggml_free(context);
}

lm_ggml_tensor* PocketMatrices::add(std::span<const float> values, std::int64_t inner, std::int64_t outer,
                                    Storage storage) {
    if (inner <= 0 || outer <= 0 || static_cast<std::int64_t>(values.size()) != inner * outer) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    lm_ggml_type type = LM_GGML_TYPE_F32;
    if (storage == Storage::half) type = LM_GGML_TYPE_F16;
    if (storage == Storage::eightBit) {
        type = inner % lm_ggml_blck_size(LM_GGML_TYPE_Q8_0) == 0 ? LM_GGML_TYPE_Q8_0 : LM_GGML_TYPE_F16;
    }
    const std::size_t bytes = lm_ggml_row_size(type, inner) * static_cast<std::size_t>(outer);
    lm_ggml_context* context = lm_ggml_init({bytes + lm_ggml_tensor_overhead() + 2 * LM_GGML_MEM_ALIGN, nullptr, false});
    if (context == nullptr) throw AurenError::unavailable("The natural voices' weights do not fit in memory.");
    contexts_.push_back(context);
    lm_ggml_tensor* tensor = lm_ggml_new_tensor_2d(context, type, inner, outer);
    if (type == LM_GGML_TYPE_F16) {
        lm_ggml_fp32_to_fp16_row(values.data(), static_cast<lm_ggml_fp16_t*>(tensor->data),
                                 static_cast<std::int64_t>(values.size()));
    } else if (type == LM_GGML_TYPE_Q8_0) {
        lm_ggml_quantize_chunk(type, values.data(), tensor->data, 0, outer, inner, nullptr);
    } else {
        std::copy(values.begin(), values.end(), static_cast<float*>(tensor->data));
    }
    return tensor;
}

lm_ggml_tensor* PocketMatrices::add(lm_ggml_tensor* source, Storage storage) {
    if (source->type != LM_GGML_TYPE_F32 || source->ne[2] != 1 || source->ne[3] != 1) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    if (storage == Storage::full) return source;
    return add({static_cast<const float*>(source->data), static_cast<std::size_t>(lm_ggml_nelements(source))},
               source->ne[0], source->ne[1], storage);
}

#else

PocketMatrices::~PocketMatrices() = default;

lm_ggml_tensor* PocketMatrices::add(std::span<const float>, std::int64_t, std::int64_t, Storage) {
    throw AurenError::unavailable("This build of murmel has no natural-voice engine.");
}

lm_ggml_tensor* PocketMatrices::add(lm_ggml_tensor*, Storage) {
    throw AurenError::unavailable("This build of murmel has no natural-voice engine.");
}

#endif

}  // namespace auren
