/*
 * Builds and runs one ggml computation inside a single fixed-size context. Callers create inputs,
 * add operations through the context, compute, and read the results while the graph object still
 * lives. The context's memory comes either from ggml or from an arena that successive graphs of
 * one owner reuse; in both cases its size is settled at construction and cannot grow later.
 */
#include "AurenPocket/Engine/PocketGraph.hpp"

#include <cstring>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml-cpu.h>
#include <ggml.h>

namespace auren {

namespace {
constexpr std::size_t pocketGraphNodes = 1024;
// Tensor descriptions are counted at two a node, so that inputs and weights views have room beside
// the operations.
constexpr std::size_t pocketGraphTensors = 2 * pocketGraphNodes;
}  // namespace

namespace {

// ggml stops the process when a context runs out: a quarter and a megabyte
// more than the callers' count of their tensors.
std::size_t pocketGraphBytes(std::size_t workBytes) {
    // 8 MiB of work becomes 8 + 2 + 1 = 11 MiB, plus the room for tensor descriptions and the
    // graph.
    return workBytes + workBytes / 4 + (std::size_t{1} << 20) +
           pocketGraphTensors * (lm_ggml_tensor_overhead() + LM_GGML_MEM_ALIGN) +
           lm_ggml_graph_overhead_custom(pocketGraphNodes, false);
}

}  // namespace

PocketGraph::PocketGraph(std::size_t workBytes) {
    context_ = lm_ggml_init(lm_ggml_init_params{pocketGraphBytes(workBytes), nullptr, false});
    if (context_ == nullptr) throw AurenError::unavailable("The natural voice has no memory left to speak.");
}

PocketGraph::PocketGraph(std::size_t workBytes, Arena& arena) {
    const std::size_t bytes = pocketGraphBytes(workBytes);
    // Replacing the memory invalidates what an earlier graph kept there, so that graph must be
    // gone by now. The old block is released before the new one is taken, so the two never exist
    // together. A need of 100 MiB reserves 150 MiB.
    if (arena.size_ < bytes) {
        // Half as much again, so a graph that grows a little each frame
        // (a cache one row longer) does not map fresh memory every frame.
        arena.memory_.reset();
        arena.size_ = bytes + bytes / 2;
        arena.memory_ = std::make_unique_for_overwrite<std::byte[]>(arena.size_ + 64);
    }
    // The 64 spare bytes let the start move up to a 64-byte boundary, by at most 63 bytes, with
    // `bytes` still left behind it.
    void* start = arena.memory_.get();
    std::size_t space = arena.size_ + 64;
    std::align(64, bytes, start, space);
    context_ = lm_ggml_init(lm_ggml_init_params{bytes, start, false});
    if (context_ == nullptr) throw AurenError::unavailable("The natural voice has no memory left to speak.");
}

PocketGraph::~PocketGraph() {
    // Memory lent by an arena stays with the arena; ggml frees only a buffer it allocated itself.
    if (context_ != nullptr) lm_ggml_free(context_);
}

lm_ggml_tensor* PocketGraph::input(std::span<const float> values, std::initializer_list<std::int64_t> extents) {
    // Extents not given count as 1, and at most LM_GGML_MAX_DIMS may be given. Extents {4, 3} need
    // exactly 12 values.
    std::int64_t all[LM_GGML_MAX_DIMS] = {1, 1, 1, 1};
    int rank = 0;
    for (const std::int64_t extent : extents) all[rank++] = extent;
    lm_ggml_tensor* tensor = lm_ggml_new_tensor(context_, LM_GGML_TYPE_F32, rank, all);
    // Checked before the copy, so the copy neither overruns the tensor nor reads past `values`.
    if (lm_ggml_nelements(tensor) != static_cast<std::int64_t>(values.size())) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    if (!values.empty()) std::memcpy(tensor->data, values.data(), values.size_bytes());
    return tensor;
}

lm_ggml_tensor* PocketGraph::external(std::span<float> values, std::initializer_list<std::int64_t> extents) {
    std::int64_t all[LM_GGML_MAX_DIMS] = {1, 1, 1, 1};
    int rank = 0;
    for (const std::int64_t extent : extents) all[rank++] = extent;
    // Only the tensor's description in the context; its data is `values`.
    lm_ggml_set_no_alloc(context_, true);
    lm_ggml_tensor* tensor = lm_ggml_new_tensor(context_, LM_GGML_TYPE_F32, rank, all);
    // Allocation must be on again before the next tensor is made: `input` and `positions` write
    // straight into the data of theirs.
    lm_ggml_set_no_alloc(context_, false);
    if (lm_ggml_nelements(tensor) != static_cast<std::int64_t>(values.size())) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    tensor->data = values.data();
    return tensor;
}

lm_ggml_tensor* PocketGraph::positions(std::int64_t first, std::int64_t count) {
    lm_ggml_tensor* tensor = lm_ggml_new_tensor_1d(context_, LM_GGML_TYPE_I32, count);
    auto* data = static_cast<std::int32_t*>(tensor->data);
    for (std::int64_t index = 0; index < count; ++index) data[index] = static_cast<std::int32_t>(first + index);
    return tensor;
}

void PocketGraph::compute(std::initializer_list<lm_ggml_tensor*> outputs, int threads) {
    compute(std::span<lm_ggml_tensor* const>(outputs.begin(), outputs.size()), threads);
}

void PocketGraph::compute(std::span<lm_ggml_tensor* const> outputs, int threads) {
    // The graph and the work buffer ggml needs to run it come out of the same context, so every
    // call uses up more of it.
    lm_ggml_cgraph* graph = lm_ggml_new_graph_custom(context_, pocketGraphNodes, false);
    for (lm_ggml_tensor* output : outputs) lm_ggml_build_forward_expand(graph, output);
    // A thread count of zero or less runs on one thread.
    if (lm_ggml_graph_compute_with_ctx(context_, graph, threads > 0 ? threads : 1) != LM_GGML_STATUS_SUCCESS) {
        throw AurenError::unavailable("The natural voice's engine could not compute a frame.");
    }
}

std::vector<float> PocketGraph::read(const lm_ggml_tensor* tensor) {
    // Copies the elements as one packed run of floats, so the tensor must be contiguous F32 and
    // already computed.
    std::vector<float> values(static_cast<std::size_t>(lm_ggml_nelements(tensor)));
    std::memcpy(values.data(), tensor->data, values.size() * sizeof(float));
    return values;
}

}  // namespace auren
