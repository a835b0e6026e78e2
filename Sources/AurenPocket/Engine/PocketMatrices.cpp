/*
 * Stores weight matrices in the format a caller picks and builds the products that use them. Each
 * ggml copy gets a context of its own and each panel matrix an object of its own, both held until
 * the destructor, so the returned tensors and panel pointers stay valid just as long. `matrix`
 * decides between the two kinds, and `multiply` reads that choice from whether the panel pointer
 * is set. Products are only recorded in the caller's context and run when its graph is computed,
 * so the owner of the matrices must still exist then.
 */
#include "AurenPocket/Engine/PocketMatrices.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenGgml/CustomOperation.hpp"

#include <ggml.h>

namespace auren {

PocketMatrices::~PocketMatrices() {
    for (lm_ggml_context* context : contexts_) lm_ggml_free(context);
}

lm_ggml_tensor* PocketMatrices::add(std::span<const float> values, std::int64_t inner, std::int64_t outer,
                                    Storage storage) {
    // Non-positive extents are refused before the product of both is compared with the number of
    // values. Panels are refused because they have no ggml tensor to return.
    if (inner <= 0 || outer <= 0 || static_cast<std::int64_t>(values.size()) != inner * outer ||
        storage == Storage::halfPanels) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    lm_ggml_type type = LM_GGML_TYPE_F32;
    if (storage == Storage::half) type = LM_GGML_TYPE_F16;
    if (storage == Storage::eightBit) {
        // Eight-bit blocks cannot be cut at the end of a row. With blocks of 32, a row of 1024
        // makes 32 whole blocks, while a row of 1000 would leave 8 values over and becomes F16.
        type = inner % lm_ggml_blck_size(LM_GGML_TYPE_Q8_0) == 0 ? LM_GGML_TYPE_Q8_0 : LM_GGML_TYPE_F16;
    }
    const std::size_t bytes = lm_ggml_row_size(type, inner) * static_cast<std::size_t>(outer);
    // Room for exactly one tensor: its data, its description and some slack for alignment.
    lm_ggml_context* context = lm_ggml_init({bytes + lm_ggml_tensor_overhead() + 2 * LM_GGML_MEM_ALIGN, nullptr, false});
    if (context == nullptr) throw AurenError::unavailable("The natural voices' weights do not fit in memory.");
    // Recorded before the conversion, so the destructor frees the context whatever follows.
    contexts_.push_back(context);
    lm_ggml_tensor* tensor = lm_ggml_new_tensor_2d(context, type, inner, outer);
    if (type == LM_GGML_TYPE_F16) {
        lm_ggml_fp32_to_fp16_row(values.data(), static_cast<lm_ggml_fp16_t*>(tensor->data),
                                 static_cast<std::int64_t>(values.size()));
    } else if (type == LM_GGML_TYPE_Q8_0) {
        // Starts at value 0 and converts `outer` rows of `inner` values, without an importance
        // matrix.
        lm_ggml_quantize_chunk(type, values.data(), tensor->data, 0, outer, inner, nullptr);
    } else {
        std::copy(values.begin(), values.end(), static_cast<float*>(tensor->data));
    }
    return tensor;
}

lm_ggml_tensor* PocketMatrices::add(lm_ggml_tensor* source, Storage storage) {
    // The data is read as a plain run of floats below, which holds only for F32, and the copy has
    // just two extents.
    if (source->type != LM_GGML_TYPE_F32 || source->ne[2] != 1 || source->ne[3] != 1) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    // No copy is made here, so the tensor lives only as long as its source's context. The overload
    // that takes values does copy for `full`.
    if (storage == Storage::full) return source;
    return add({static_cast<const float*>(source->data), static_cast<std::size_t>(lm_ggml_nelements(source))},
               source->ne[0], source->ne[1], storage);
}

PocketMatrices::Matrix PocketMatrices::matrix(std::span<const float> values, std::int64_t inner, std::int64_t outer,
                                               Storage storage) {
    if (storage != Storage::halfPanels) return {add(values, inner, outer, storage), nullptr};
    // Fewer outputs than a panel: ggml's F16 product wastes no lanes on them.
    if (outer < PanelProduct::panelWidth) return {add(values, inner, outer, Storage::half), nullptr};
    // Held by pointer, so panels given out earlier keep their address when the vector grows.
    panels_.push_back(std::make_unique<const PanelProduct>(values, inner, outer));
    return {nullptr, panels_.back().get()};
}

PocketMatrices::Matrix PocketMatrices::matrix(lm_ggml_tensor* source, Storage storage) {
    if (storage != Storage::halfPanels) return {add(source, storage), nullptr};
    // The same check as in `add`, needed here because the panel path does not go through that
    // overload.
    if (source->type != LM_GGML_TYPE_F32 || source->ne[2] != 1 || source->ne[3] != 1) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    return matrix({static_cast<const float*>(source->data), static_cast<std::size_t>(lm_ggml_nelements(source))},
                  source->ne[0], source->ne[1], storage);
}

namespace {

// The panels' share of the product for one of the graph's threads.
void pocketMatricesPanelPart(lm_ggml_tensor* result, int part, int parts, const PanelProduct& panels) {
    const lm_ggml_tensor* columns = result->src[0];
    const lm_ggml_tensor* bias = result->src[1];
    // ggml counts strides in bytes and the panels in floats, hence the divisions. Each thread
    // calls this with its own `part` of `parts` and the same result tensor.
    panels.multiply(static_cast<const float*>(columns->data), columns->nb[1] / sizeof(float), result->ne[1],
                     bias != nullptr ? static_cast<const float*>(bias->data) : nullptr,
                     static_cast<float*>(result->data), result->nb[1] / sizeof(float), part, parts);
}

}  // namespace

lm_ggml_tensor* PocketMatrices::multiply(lm_ggml_context* context, const Matrix& matrix, lm_ggml_tensor* columns,
                                         lm_ggml_tensor* bias) {
    if (matrix.panels == nullptr) {
        lm_ggml_tensor* product = lm_ggml_mul_mat(context, matrix.tensor, columns);
        return bias != nullptr ? lm_ggml_add(context, product, bias) : product;
    }
    // The panel loop works on raw float pointers, so type, width and layout are settled here while
    // the graph is built. Columns may have gaps between them, as long as the stride is a whole
    // number of floats; the bias must be one packed run with one value for each output.
    const bool fits = columns->type == LM_GGML_TYPE_F32 && columns->ne[0] == matrix.panels->inputs() &&
                      columns->ne[2] == 1 && columns->ne[3] == 1 && columns->nb[0] == sizeof(float) &&
                      columns->nb[1] % sizeof(float) == 0 &&
                      (bias == nullptr || (bias->type == LM_GGML_TYPE_F32 && lm_ggml_is_contiguous(bias) &&
                                           lm_ggml_nelements(bias) == matrix.panels->outputs()));
    if (!fits) throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    // The order fixes the source slots the panel part reads: columns in 0, bias in 1, which is
    // null when there is none.
    lm_ggml_tensor* arguments[] = {columns, bias};
    return CustomOperation{.extents = {matrix.panels->outputs(), columns->ne[1], 1, 1}, .sources = arguments}
        .add<pocketMatricesPanelPart>(context, *matrix.panels);
}

}  // namespace auren
