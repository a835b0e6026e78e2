/*
 * Describes a ggml graph without memory for its tensors, then lays it out, fills the inputs and
 * runs it on the CPU in a single compute() call. Inputs and operations are registered first, and
 * the caller builds its tensors in context(); values passed to input() wait in the object until
 * the layout gives their tensors an address. The result is copied out, because the graph's buffer
 * is freed when compute() returns.
 */
#include "AurenDiarization/Engine/EmbeddingGraph.hpp"

#include <cstring>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml-cpu.h>
#include <ggml.h>

namespace auren {

namespace {

// Room for the largest network's graph: a ResNet of some forty blocks.
constexpr std::size_t embeddingGraphNodes = 4096;

AurenError embeddingGraphFailure() {
    return AurenError::unavailable("The speaker embedding could not be computed (not enough memory).");
}

struct EmbeddingGraphAllocatorFree {
    void operator()(lm_ggml_gallocr* allocator) const { lm_ggml_gallocr_free(allocator); }
};

}  // namespace

EmbeddingGraph::EmbeddingGraph() {
    lm_ggml_init_params parameters{};
    // The context holds only descriptions: up to 8192 tensor headers, twice the node limit, and
    // the graph itself. The tensors' data comes from the allocator in compute().
    parameters.mem_size = 2 * embeddingGraphNodes * lm_ggml_tensor_overhead() +
                          lm_ggml_graph_overhead_custom(embeddingGraphNodes, false);
    parameters.no_alloc = true;
    context_ = lm_ggml_init(parameters);
    if (context_ == nullptr) throw embeddingGraphFailure();
}

EmbeddingGraph::~EmbeddingGraph() {
    if (context_ != nullptr) lm_ggml_free(context_);
}

lm_ggml_tensor* EmbeddingGraph::input(std::vector<float> values, std::array<std::int64_t, 4> extents) {
    lm_ggml_tensor* tensor = lm_ggml_new_tensor(context_, LM_GGML_TYPE_F32, 4, extents.data());
    // The extents must multiply to the number of values, because compute() later copies as many
    // bytes as the tensor has.
    if (lm_ggml_nelements(tensor) != static_cast<std::int64_t>(values.size())) {
        throw AurenError::invalidInput("The speaker embedding was given features of the wrong size.");
    }
    // Marks the tensor so that the allocator places inputs at the start, without overlap; they are
    // all filled before the first node runs.
    lm_ggml_set_input(tensor);
    inputs_.push_back({tensor, std::move(values)});
    return tensor;
}

std::vector<float> EmbeddingGraph::compute(lm_ggml_tensor* output, int threads) {
    // Must precede the allocation: it keeps the allocator from reusing the result's memory for
    // another tensor.
    lm_ggml_set_output(output);
    lm_ggml_cgraph* graph = lm_ggml_new_graph_custom(context_, embeddingGraphNodes, false);
    lm_ggml_build_forward_expand(graph, output);
    const std::unique_ptr<lm_ggml_gallocr, EmbeddingGraphAllocatorFree> allocator(
        lm_ggml_gallocr_new(lm_ggml_backend_cpu_buffer_type()));
    if (!allocator || !lm_ggml_gallocr_alloc_graph(allocator.get(), graph)) throw embeddingGraphFailure();
    // The inputs have no memory before the allocation above, so their values can be copied only
    // now.
    for (const auto& each : inputs_) std::memcpy(each.tensor->data, each.values.data(), lm_ggml_nbytes(each.tensor));
    lm_ggml_cplan plan = lm_ggml_graph_plan(graph, threads > 0 ? threads : 1, nullptr);
    std::vector<std::uint8_t> work(plan.work_size);
    plan.work_data = work.empty() ? nullptr : work.data();
    if (lm_ggml_graph_compute(graph, &plan) != LM_GGML_STATUS_SUCCESS) {
        throw AurenError::unavailable("The speaker embedding could not be computed.");
    }
    std::vector<float> values(static_cast<std::size_t>(lm_ggml_nelements(output)));
    std::memcpy(values.data(), output->data, values.size() * sizeof(float));
    return values;
}

// The deque keeps earlier elements in place as it grows, so references returned before stay valid
// while the graph lives.
EmbeddingGraph::Operation& EmbeddingGraph::operation(const void* subject) {
    auto& made = operations_.emplace_back();
    made.subject = subject;
    return made;
}

}  // namespace auren
