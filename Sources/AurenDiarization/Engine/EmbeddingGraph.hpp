#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "AurenDiarization/Engine/OperationClaims.hpp"

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// One computation of the speaker-embedding network on ggml: a context the
// graph's tensors are described in, float inputs whose values are copied in
// once the graph is laid out, and one computation with the caller's number of
// threads (ggml starts them for the call and joins them before it returns).
// Intermediate tensors share memory as ggml's graph allocator lays them out.
class EmbeddingGraph {
public:
    EmbeddingGraph();
    EmbeddingGraph(const EmbeddingGraph&) = delete;
    EmbeddingGraph& operator=(const EmbeddingGraph&) = delete;
    ~EmbeddingGraph();

    lm_ggml_context* context() const noexcept { return context_; }

    // The state of one of the graph's operations while it lives: what it
    // computes and the counter its threads claim their parts of the work from.
    struct Operation : OperationClaims {
        const void* subject = nullptr;
    };
    Operation& operation(const void* subject);

    // A float input of these extents (innermost first) holding `values`.
    lm_ggml_tensor* input(std::vector<float> values, std::array<std::int64_t, 4> extents);

    // Computes `output` (a float tensor) and returns its values in memory order.
    std::vector<float> compute(lm_ggml_tensor* output, int threads);

private:
    struct Input {
        lm_ggml_tensor* tensor;
        std::vector<float> values;
    };

    lm_ggml_context* context_ = nullptr;
    std::vector<Input> inputs_;
    std::deque<Operation> operations_;
};

}  // namespace auren
