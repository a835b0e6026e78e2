/*
 * Builds and computes one ggml graph in a context sized up front, since a ggml context does not
 * grow. The caller makes the inputs, links operations to them in the context, calls compute and
 * then reads the outputs. With Placement::context, input values are copied into their tensors at
 * once. With Placement::allocator they wait in `inputs_` until compute has laid the tensors out.
 * `kept_` holds what must outlast the computation, the allocator with its buffer included.
 */
#include "AurenGgml/EngineGraph.hpp"

#include <cstring>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml-cpu.h>
#include <ggml.h>

namespace auren {

namespace {

// Inputs are described in the context without being nodes, hence the doubling: 4096 nodes leave
// room for 8192 descriptions.
std::size_t engineGraphTensors(const EngineGraph::Options& options) { return 2 * options.nodes; }

// The context's size: the tensors' descriptions and the graph's, and with
// Placement::context their data, a quarter and a megabyte more than the
// caller's count (ggml also takes the computation's work memory from it).
std::size_t engineGraphBytes(const EngineGraph::Options& options) {
    const std::size_t descriptions = lm_ggml_graph_overhead_custom(options.nodes, false);
    if (options.placement == EngineGraph::Placement::allocator) {
        return engineGraphTensors(options) * lm_ggml_tensor_overhead() + descriptions;
    }
    // For 8 MiB of data this is 8 + 2 + 1 = 11 MiB before the descriptions. The alignment is added
    // for each tensor because ggml pads a tensor's data to it.
    return options.dataBytes + options.dataBytes / 4 + (std::size_t{1} << 20) +
           engineGraphTensors(options) * (lm_ggml_tensor_overhead() + LM_GGML_MEM_ALIGN) + descriptions;
}

struct EngineGraphAllocatorFree {
    void operator()(lm_ggml_gallocr* allocator) const { lm_ggml_gallocr_free(allocator); }
};

}  // namespace

EngineGraph::EngineGraph(Options options) : options_(std::move(options)) {
    const std::size_t bytes = engineGraphBytes(options_);
    void* memory = nullptr;
    if (options_.placement == Placement::context && options_.arena != nullptr) {
        Arena& arena = *options_.arena;
        // A graph that needs 10 MiB makes a block of 15 MiB, which later graphs of up to 15 MiB
        // reuse.
        if (arena.size_ < bytes) {
            // Half as much again, so a graph that grows a little each frame
            // (a cache one row longer) does not map fresh memory every frame.
            arena.memory_.reset();
            arena.size_ = bytes + bytes / 2;
            arena.memory_ = std::make_unique_for_overwrite<std::byte[]>(arena.size_ + 64);
        }
        memory = arena.memory_.get();
        std::size_t space = arena.size_ + 64;
        // Reaching a 64-byte boundary skips at most 63 bytes, so `bytes` still fit within the 64
        // spare ones.
        std::align(64, bytes, memory, space);
    }
    // With null `memory` ggml allocates and frees the buffer itself; an arena's block stays the
    // arena's. The last field is no_alloc, which leaves new tensors without data.
    context_ = lm_ggml_init(lm_ggml_init_params{bytes, memory, options_.placement == Placement::allocator});
    if (context_ == nullptr) throw AurenError::unavailable(options_.failures.noMemory);
}

EngineGraph::~EngineGraph() {
    if (context_ != nullptr) lm_ggml_free(context_);
}

// Checks the extents against the number of values before a caller copies by either: {80, 3} needs
// a count of 240. Extents left out count as 1.
lm_ggml_tensor* EngineGraph::described(int type, std::initializer_list<std::int64_t> extents, std::size_t count) {
    std::int64_t all[LM_GGML_MAX_DIMS] = {1, 1, 1, 1};
    int rank = 0;
    for (const std::int64_t extent : extents) {
        if (rank == LM_GGML_MAX_DIMS) throw AurenError::invalidInput(options_.failures.wrongSize);
        all[rank++] = extent;
    }
    lm_ggml_tensor* tensor = lm_ggml_new_tensor(context_, static_cast<lm_ggml_type>(type), rank, all);
    if (lm_ggml_nelements(tensor) != static_cast<std::int64_t>(count)) {
        throw AurenError::invalidInput(options_.failures.wrongSize);
    }
    // The graph allocator lays flagged tensors out first and apart from each other, so the values
    // compute copies in do not overlap.
    lm_ggml_set_input(tensor);
    return tensor;
}

// The overloads split the work by placement: this one fills a context tensor, the vector one
// stores values for compute. Each passes the other's case on, so the calls cannot loop.
lm_ggml_tensor* EngineGraph::input(std::span<const float> values, std::initializer_list<std::int64_t> extents) {
    if (options_.placement == Placement::allocator) {
        return input(std::vector<float>(values.begin(), values.end()), extents);
    }
    lm_ggml_tensor* tensor = described(LM_GGML_TYPE_F32, extents, values.size());
    if (!values.empty()) std::memcpy(tensor->data, values.data(), values.size_bytes());
    return tensor;
}

lm_ggml_tensor* EngineGraph::input(std::vector<float>&& values, std::initializer_list<std::int64_t> extents) {
    if (options_.placement == Placement::context) return input(std::span<const float>(values), extents);
    lm_ggml_tensor* tensor = described(LM_GGML_TYPE_F32, extents, values.size());
    inputs_.push_back({tensor, std::move(values), {}});
    return tensor;
}

lm_ggml_tensor* EngineGraph::external(std::span<float> values, std::initializer_list<std::int64_t> extents) {
    // Only the tensor's description in the context; its data is `values`
    // (which the graph allocator leaves where it is).
    const bool allocates = options_.placement == Placement::context;
    // no_alloc applies to the whole context, so it is reset on both ways out; left on, the next
    // input would be copied to a null address.
    if (allocates) lm_ggml_set_no_alloc(context_, true);
    lm_ggml_tensor* tensor = nullptr;
    try {
        tensor = described(LM_GGML_TYPE_F32, extents, values.size());
    } catch (...) {
        if (allocates) lm_ggml_set_no_alloc(context_, false);
        throw;
    }
    if (allocates) lm_ggml_set_no_alloc(context_, false);
    tensor->data = values.data();
    return tensor;
}

lm_ggml_tensor* EngineGraph::positions(std::int64_t first, std::int64_t count) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        values[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(first + index);
    }
    lm_ggml_tensor* tensor = described(LM_GGML_TYPE_I32, {count}, values.size());
    if (options_.placement == Placement::context) {
        if (!values.empty()) std::memcpy(tensor->data, values.data(), values.size() * sizeof(std::int32_t));
    } else {
        inputs_.push_back({tensor, {}, std::move(values)});
    }
    return tensor;
}

void EngineGraph::compute(std::initializer_list<lm_ggml_tensor*> outputs, int threads) {
    compute(std::span<lm_ggml_tensor* const>(outputs.begin(), outputs.size()), threads);
}

void EngineGraph::compute(std::span<lm_ggml_tensor* const> outputs, int threads) {
    const int workers = threads > 0 ? threads : 1;
    // The graph's own structure also comes from the context, which is why engineGraphBytes adds
    // its overhead.
    lm_ggml_cgraph* graph = lm_ggml_new_graph_custom(context_, options_.nodes, false);
    for (lm_ggml_tensor* output : outputs) {
        // The allocator keeps an output's memory to the end.
        if (options_.placement == Placement::allocator) lm_ggml_set_output(output);
        lm_ggml_build_forward_expand(graph, output);
    }
    if (options_.placement == Placement::context) {
        if (lm_ggml_graph_compute_with_ctx(context_, graph, workers) != LM_GGML_STATUS_SUCCESS) {
            throw AurenError::unavailable(options_.failures.notComputed);
        }
        return;
    }
    std::unique_ptr<lm_ggml_gallocr, EngineGraphAllocatorFree> allocator(
        lm_ggml_gallocr_new(lm_ggml_backend_cpu_buffer_type()));
    // Tensors have no addresses until this succeeds, so the input values can be copied only
    // afterwards.
    if (!allocator || !lm_ggml_gallocr_alloc_graph(allocator.get(), graph)) {
        throw AurenError::unavailable(options_.failures.noMemory);
    }
    for (const Input& each : inputs_) {
        // An input the outputs do not need is laid out nowhere.
        if (each.tensor->data == nullptr) continue;
        const void* values = each.tensor->type == LM_GGML_TYPE_I32 ? static_cast<const void*>(each.integers.data())
                                                                   : static_cast<const void*>(each.floats.data());
        if (lm_ggml_nbytes(each.tensor) != 0) std::memcpy(each.tensor->data, values, lm_ggml_nbytes(each.tensor));
    }
    // The plan says how much work memory the kernels need; `work` must live until the computation
    // returns.
    lm_ggml_cplan plan = lm_ggml_graph_plan(graph, workers, nullptr);
    std::vector<std::uint8_t> work(plan.work_size);
    plan.work_data = work.empty() ? nullptr : work.data();
    if (lm_ggml_graph_compute(graph, &plan) != LM_GGML_STATUS_SUCCESS) {
        throw AurenError::unavailable(options_.failures.notComputed);
    }
    // The outputs stay readable while the graph lives.
    kept_.push_back(std::shared_ptr<lm_ggml_gallocr>(allocator.release(), EngineGraphAllocatorFree{}));
}

// Copies the elements as one block, so the tensor must be contiguous, not a permuted view or one
// with gaps.
std::vector<float> EngineGraph::read(const lm_ggml_tensor* tensor) {
    std::vector<float> values(static_cast<std::size_t>(lm_ggml_nelements(tensor)));
    if (!values.empty()) std::memcpy(values.data(), tensor->data, values.size() * sizeof(float));
    return values;
}

}  // namespace auren
