#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct lm_ggml_context;
struct lm_ggml_tensor;
struct lm_ggml_gallocr;

namespace auren {

// One computation of the segmentation network on ggml: a context of its own
// for the graph's tensors, whose data ggml's graph allocator places in one
// buffer (reusing a tensor's memory once nothing needs it any more), freed
// with this object. Tensors of other contexts that already hold data (the
// weights) are used where they are.
class SegmentationGraph {
public:
    SegmentationGraph();
    SegmentationGraph(const SegmentationGraph&) = delete;
    SegmentationGraph& operator=(const SegmentationGraph&) = delete;
    ~SegmentationGraph();

    lm_ggml_context* context() const noexcept { return context_; }

    // An F32 input of ggml extents (innermost first), written by `fill`.
    lm_ggml_tensor* input(std::int64_t ne0, std::int64_t ne1, std::int64_t ne2);

    // Places every tensor `output` needs, calls `fill` to write the inputs,
    // then computes on `threads` threads. A failure is AurenError::unavailable.
    void compute(lm_ggml_tensor* output, int threads, const std::function<void()>& fill);

    // A computed F32 tensor's elements in ggml order (innermost first).
    static std::vector<float> read(const lm_ggml_tensor* tensor);

private:
    lm_ggml_context* context_ = nullptr;
    lm_ggml_gallocr* allocator_ = nullptr;
};

}  // namespace auren
