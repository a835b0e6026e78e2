#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// One computation of the engine on ggml: a context of its own for the
// inputs, the intermediate tensors and the graph, freed with this object.
class PocketGraph {
public:
    // Memory that one graph after another of the same owner reuses, so a
    // stream of frames does not map fresh pages for every frame. Holds one
    // graph at a time; a copy starts empty.
    class Arena {
    public:
        Arena() = default;
        Arena(const Arena&) {}
        Arena& operator=(const Arena&) { return *this; }
        Arena(Arena&&) noexcept = default;
        Arena& operator=(Arena&&) noexcept = default;

    private:
        friend class PocketGraph;
        std::unique_ptr<std::byte[]> memory_;
        std::size_t size_ = 0;
    };

    // A context of about `workBytes` for the tensors' data (graph and
    // tensor bookkeeping are added).
    explicit PocketGraph(std::size_t workBytes);
    // The same in `arena`'s memory, grown when it is too small.
    PocketGraph(std::size_t workBytes, Arena& arena);
    PocketGraph(const PocketGraph&) = delete;
    PocketGraph& operator=(const PocketGraph&) = delete;
    ~PocketGraph();

    lm_ggml_context* context() const { return context_; }

    // An F32 input of ggml extents (innermost first) holding `values`.
    lm_ggml_tensor* input(std::span<const float> values, std::initializer_list<std::int64_t> extents);
    // An F32 tensor of ggml extents over `values`' own memory (not copied),
    // which the graph reads and may write in place: `values` must hold that
    // many floats and neither move nor go before the computation ends.
    lm_ggml_tensor* external(std::span<float> values, std::initializer_list<std::int64_t> extents);
    // An I32 input of the positions first, first + 1, ... (count of them).
    lm_ggml_tensor* positions(std::int64_t first, std::int64_t count);

    // Computes `outputs` (and everything they need) on `threads` threads.
    void compute(std::initializer_list<lm_ggml_tensor*> outputs, int threads);
    void compute(std::span<lm_ggml_tensor* const> outputs, int threads);

    // A computed F32 tensor's elements in ggml order (innermost first).
    static std::vector<float> read(const lm_ggml_tensor* tensor);

private:
    lm_ggml_context* context_ = nullptr;
};

}  // namespace auren
