#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// An operation of an engine's own in a ggml graph: an F32 result of these
// extents computed from its sources by a kernel that ggml calls on each of
// the threads that share it, one part of the work each. The kernel is typed
// with the state it reads; the state must live until the graph is computed
// (an engine's weights, or what EngineGraph::keep holds).
//
//     CustomOperation{.extents = {outputs, rows}, .sources = arguments}
//         .add<multiplyPart>(context, panels);
//
// where `void multiplyPart(lm_ggml_tensor* result, int part, int parts,
// const PanelProduct& panels)`.
struct CustomOperation {
    // Every thread the graph is computed on.
    static constexpr int everyThread = -1;

    // The result's ggml extents, innermost first.
    std::array<std::int64_t, 4> extents{1, 1, 1, 1};
    // The result's sources (result->src[0], [1], ...), up to the first null.
    std::span<lm_ggml_tensor* const> sources;
    // The threads that share the work.
    int tasks = everyThread;

    // `kernel(result, part, parts, state)` computes part `part` of `parts`.
    template <auto kernel, class State>
    lm_ggml_tensor* add(lm_ggml_context* context, const State& state) const {
        static_assert(std::is_invocable_v<decltype(kernel), lm_ggml_tensor*, int, int, const State&>,
                      "the kernel takes the result, its part, the parts and the state");
        return node(context, [](lm_ggml_tensor* result, int part, int parts, void* data) {
            kernel(result, part, parts, *static_cast<const State*>(data));
        }, const_cast<void*>(static_cast<const void*>(&state)));
    }

    // `kernel(result, part, parts)`: an operation of its sources only.
    template <auto kernel>
    lm_ggml_tensor* add(lm_ggml_context* context) const {
        static_assert(std::is_invocable_v<decltype(kernel), lm_ggml_tensor*, int, int>,
                      "the kernel takes the result, its part and the parts");
        return node(context, [](lm_ggml_tensor* result, int part, int parts, void*) { kernel(result, part, parts); },
                    nullptr);
    }

private:
    using Call = void (*)(lm_ggml_tensor* result, int part, int parts, void* data);
    lm_ggml_tensor* node(lm_ggml_context* context, Call call, void* data) const;
};

}  // namespace auren
