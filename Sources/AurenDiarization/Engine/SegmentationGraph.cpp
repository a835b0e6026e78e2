/*
 * Builds one ggml graph and computes it on the CPU. Callers create inputs, add nodes, call compute
 * once and then read results. Tensors have no memory until compute allocates them, so input values
 * are written in its `fill` callback.
 */
#include "AurenDiarization/Engine/SegmentationGraph.hpp"

#include <cstring>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml-cpu.h>
#include <ggml.h>

namespace auren {

namespace {
// The network's graph is a few dozen nodes a layer.
constexpr std::size_t segmentationGraphNodes = 4096;
}  // namespace

SegmentationGraph::SegmentationGraph() {
    // Holds only tensor headers and the graph; the last parameter, true, keeps tensor data out of
    // this context.
    const std::size_t bytes = segmentationGraphNodes * lm_ggml_tensor_overhead() +
                              lm_ggml_graph_overhead_custom(segmentationGraphNodes, false);
    context_ = lm_ggml_init(lm_ggml_init_params{bytes, nullptr, true});
    if (context_ == nullptr) throw AurenError::unavailable("The speaker segmentation has no memory left.");
}

SegmentationGraph::~SegmentationGraph() {
    // The allocator owns the buffer with the tensors' data, so results must be read before this.
    if (allocator_ != nullptr) lm_ggml_gallocr_free(allocator_);
    if (context_ != nullptr) lm_ggml_free(context_);
}

lm_ggml_tensor* SegmentationGraph::input(std::int64_t ne0, std::int64_t ne1, std::int64_t ne2) {
    lm_ggml_tensor* tensor = lm_ggml_new_tensor_3d(context_, LM_GGML_TYPE_F32, ne0, ne1, ne2);
    lm_ggml_set_input(tensor);
    return tensor;
}

void SegmentationGraph::compute(lm_ggml_tensor* output, int threads, const std::function<void()>& fill) {
    // Must come before allocation: the mark keeps the output's memory from being reused for other
    // nodes.
    lm_ggml_set_output(output);
    lm_ggml_cgraph* graph = lm_ggml_new_graph_custom(context_, segmentationGraphNodes, false);
    lm_ggml_build_forward_expand(graph, output);
    allocator_ = lm_ggml_gallocr_new(lm_ggml_backend_cpu_buffer_type());
    if (allocator_ == nullptr || !lm_ggml_gallocr_alloc_graph(allocator_, graph)) {
        throw AurenError::unavailable("The speaker segmentation has no memory left.");
    }
    // Only now do the inputs have memory to write to, and the computation has not begun.
    fill();
    lm_ggml_cplan plan = lm_ggml_graph_plan(graph, threads > 0 ? threads : 1, nullptr);
    // The scratch buffer must live until the computation returns.
    std::vector<std::uint8_t> work(plan.work_size);
    plan.work_data = work.empty() ? nullptr : work.data();
    if (lm_ggml_graph_compute(graph, &plan) != LM_GGML_STATUS_SUCCESS) {
        throw AurenError::unavailable("The speaker segmentation could not be computed.");
    }
}

// Copies the bytes as they lie, so the tensor must be contiguous F32.
std::vector<float> SegmentationGraph::read(const lm_ggml_tensor* tensor) {
    std::vector<float> values(static_cast<std::size_t>(lm_ggml_nelements(tensor)));
    std::memcpy(values.data(), tensor->data, values.size() * sizeof(float));
    return values;
}

}  // namespace auren
