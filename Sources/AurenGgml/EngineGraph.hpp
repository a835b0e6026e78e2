#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// One computation of an engine on ggml: a context of its own for the graph's
// tensors, their data placed by ggml's graph allocator (one buffer, a
// tensor's memory reused once nothing needs it any more) or in the context
// itself, and one computation on the caller's number of threads (ggml starts
// them for the call and joins them before it returns). Tensors of other
// contexts that already hold data (the weights) are used where they are.
// Freed with this object.
class EngineGraph {
public:
    // Memory that one graph after another of the same owner reuses for its
    // context, so a stream of frames does not map fresh pages for every
    // frame. Holds one graph at a time; a copy starts empty.
    class Arena {
    public:
        Arena() = default;
        Arena(const Arena&) {}
        Arena& operator=(const Arena&) { return *this; }
        Arena(Arena&&) noexcept = default;
        Arena& operator=(Arena&&) noexcept = default;

    private:
        friend class EngineGraph;
        std::unique_ptr<std::byte[]> memory_;
        std::size_t size_ = 0;
    };

    // Where the tensors' data lives.
    enum class Placement {
        allocator,  // ggml's graph allocator lays it out when the graph is computed
        context,    // in the context as each tensor is made (inputs hold their values at once)
    };

    // The sentences of the engine's failures (AurenError::unavailable, the
    // wrong size AurenError::invalidInput).
    struct Failures {
        std::string noMemory = "The engine has no memory left.";
        std::string notComputed = "The engine could not compute its graph.";
        std::string wrongSize = "The engine was given values of the wrong size.";
    };

    struct Options {
        Placement placement = Placement::allocator;
        // The graph's largest number of nodes.
        std::size_t nodes = 4096;
        // The tensors described in the context: twice the nodes.
        // With Placement::context, about this many bytes of the tensors'
        // data (a quarter and a megabyte more are added: ggml stops the
        // process when a context runs out), in `arena` when one is given.
        std::size_t dataBytes = 0;
        Arena* arena = nullptr;
        Failures failures;
    };

    explicit EngineGraph(Options options);
    EngineGraph(const EngineGraph&) = delete;
    EngineGraph& operator=(const EngineGraph&) = delete;
    ~EngineGraph();

    lm_ggml_context* context() const noexcept { return context_; }

    // An F32 input of ggml extents (innermost first, up to four) holding
    // `values` (copied; with the allocator, into place once laid out).
    lm_ggml_tensor* input(std::span<const float> values, std::initializer_list<std::int64_t> extents);
    lm_ggml_tensor* input(std::vector<float>&& values, std::initializer_list<std::int64_t> extents);
    // An F32 tensor of ggml extents over `values`' own memory (not copied),
    // which the graph reads and may write in place: `values` must hold that
    // many floats and neither move nor go before the computation ends.
    lm_ggml_tensor* external(std::span<float> values, std::initializer_list<std::int64_t> extents);
    // An I32 input of the positions first, first + 1, ... (count of them).
    lm_ggml_tensor* positions(std::int64_t first, std::int64_t count);

    // Something that must live as long as the graph (a custom operation's
    // state), made from `arguments` and kept by the graph; its address does
    // not change.
    template <class Value, class... Arguments>
    Value& keep(Arguments&&... arguments) {
        auto held = std::make_shared<Value>(std::forward<Arguments>(arguments)...);
        Value& kept = *held;
        kept_.push_back(std::move(held));
        return kept;
    }

    // Computes `outputs` (and everything they need) on `threads` threads.
    void compute(std::initializer_list<lm_ggml_tensor*> outputs, int threads);
    void compute(std::span<lm_ggml_tensor* const> outputs, int threads);

    // A computed F32 tensor's elements in ggml order (innermost first).
    static std::vector<float> read(const lm_ggml_tensor* tensor);

private:
    struct Input {
        lm_ggml_tensor* tensor = nullptr;
        std::vector<float> floats;
        std::vector<std::int32_t> integers;
    };

    lm_ggml_tensor* described(int type, std::initializer_list<std::int64_t> extents, std::size_t count);

    Options options_;
    lm_ggml_context* context_ = nullptr;
    std::vector<Input> inputs_;
    std::deque<std::shared_ptr<void>> kept_;
};

}  // namespace auren
