#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "AurenPocket/Engine/PanelProduct.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// Copies of the engine's F32 weight matrices, as F16, as ggml's 8-bit
// blocks, as F16 panels or as they are, each in storage of its own, freed
// with this object. A ggml product with F16 weights rounds its other operand
// to F16, one with 8-bit weights to 8-bit blocks of its own; a product by
// panels keeps it F32 (see PanelProduct); sums stay F32.
class PocketMatrices {
public:
    enum class Storage {
        full,        // F32, as loaded
        half,        // F16
        eightBit,    // Q8_0 (blocks of 32 along a row, one F16 scale each); F16
                     // where a row is not whole blocks
        halfPanels,  // F16 panels, for products of many columns
    };

    // A matrix as the engine multiplies by it: a ggml tensor, or panels.
    struct Matrix {
        lm_ggml_tensor* tensor = nullptr;
        const PanelProduct* panels = nullptr;
    };

    PocketMatrices() = default;
    PocketMatrices(const PocketMatrices&) = delete;
    PocketMatrices& operator=(const PocketMatrices&) = delete;
    ~PocketMatrices();

    // A [inner, outer] copy of `values` (inner fastest) in `storage`, which
    // is a ggml tensor's (`halfPanels` is refused with
    // `AurenError::invalidInput`).
    lm_ggml_tensor* add(std::span<const float> values, std::int64_t inner, std::int64_t outer, Storage storage);
    // The same of a two-dimensional F32 tensor; `full` gives the tensor back.
    lm_ggml_tensor* add(lm_ggml_tensor* source, Storage storage);
    // Either kind of matrix of `values` or of a two-dimensional F32 tensor
    // (`full` gives that tensor back; `halfPanels` gives an F16 tensor for
    // fewer outer rows than a panel).
    Matrix matrix(std::span<const float> values, std::int64_t inner, std::int64_t outer, Storage storage);
    Matrix matrix(lm_ggml_tensor* source, Storage storage);

    // `matrix` times `columns` ([inner, n], F32, each column's elements
    // adjacent) in `context`, plus `bias` (outer floats) where given:
    // [outer, n].
    static lm_ggml_tensor* multiply(lm_ggml_context* context, const Matrix& matrix, lm_ggml_tensor* columns,
                                    lm_ggml_tensor* bias = nullptr);

private:
    std::vector<lm_ggml_context*> contexts_;
    std::vector<std::unique_ptr<const PanelProduct>> panels_;
};

}  // namespace auren
