#include "AurenDiarization/Engine/SegmentationDense.hpp"

#include <cstring>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml.h>

namespace auren {

namespace {

// A panel node: every frame of every window through the layer's PanelMatrix,
// the bias and the leaky ReLU in the product's epilogue.
void segmentationDensePanel(lm_ggml_tensor* out, int ith, int nth, void* userdata) {
    const auto& claims = *static_cast<const SegmentationDense::Claims*>(userdata);
    const lm_ggml_tensor* in = out->src[0];
    claims.layer->panel().multiplyRows({static_cast<const float*>(in->data), in->ne[0]}, in->ne[1] * in->ne[2],
                                       {static_cast<float*>(out->data), out->ne[0]}, claims.layer->epilogue(),
                                       claims.share(ith, nth));
}

}  // namespace

void SegmentationDense::ContextFree::operator()(lm_ggml_context* context) const noexcept { lm_ggml_free(context); }

SegmentationDense::SegmentationDense(const Layer& layer)
    : name_(layer.name),
      panel_(layer.weights, layer.inputs, layer.outputs, layer.bias),
      leaky_(layer.leaky),
      leakySlope_(layer.leakySlope) {
    const std::size_t bytes = 2 * lm_ggml_tensor_overhead() + (layer.weights.size() + layer.bias.size()) * sizeof(float) +
                              2 * LM_GGML_MEM_ALIGN;
    context_.reset(lm_ggml_init(lm_ggml_init_params{bytes, nullptr, false}));
    if (!context_) throw AurenError::unavailable("The speaker segmentation has no memory left.");
    weight_ = lm_ggml_new_tensor_2d(context_.get(), LM_GGML_TYPE_F32, layer.inputs, layer.outputs);
    lm_ggml_format_name(weight_, "%s.weight", layer.name.c_str());
    std::memcpy(weight_->data, layer.weights.data(), layer.weights.size_bytes());
    bias_ = lm_ggml_new_tensor_1d(context_.get(), LM_GGML_TYPE_F32, layer.outputs);
    lm_ggml_format_name(bias_, "%s.bias", layer.name.c_str());
    std::memcpy(bias_->data, layer.bias.data(), layer.bias.size_bytes());
}

PanelMatrix::Epilogue SegmentationDense::epilogue() const noexcept {
    PanelMatrix::Epilogue epilogue;
    if (leaky_) {
        epilogue.activation = PanelMatrix::Activation::leaky;
        epilogue.slope = leakySlope_;
    }
    return epilogue;
}

lm_ggml_tensor* SegmentationDense::apply(lm_ggml_context* context, lm_ggml_tensor* input, Form form,
                                         Claims& claims) const {
    if (form == Form::ggml) {
        lm_ggml_tensor* x = lm_ggml_mul_mat(context, weight_, input);
        lm_ggml_format_name(x, "%s.product", name_.c_str());
        x = lm_ggml_add(context, x, bias_);
        if (!leaky_) return lm_ggml_set_name(x, name_.c_str());
        lm_ggml_format_name(x, "%s.biased", name_.c_str());
        return lm_ggml_set_name(lm_ggml_leaky_relu(context, x, leakySlope_, false), name_.c_str());
    }
    claims.layer = this;
    lm_ggml_tensor* sources[] = {input};
    return lm_ggml_set_name(lm_ggml_custom_4d(context, LM_GGML_TYPE_F32, outputs(), input->ne[1], input->ne[2], 1,
                                              sources, 1, segmentationDensePanel, LM_GGML_N_TASKS_MAX, &claims),
                            name_.c_str());
}

}  // namespace auren
