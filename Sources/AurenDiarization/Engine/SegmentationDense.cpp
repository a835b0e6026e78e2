/*
 * Multiplies each frame, or each run of `taps` frames, by a weight matrix, then adds the bias and
 * applies the leaky ReLU where the layer has them. The constructor hands the weights to a
 * PanelMatrix and also copies them into ggml tensors, and apply builds its node from one or the
 * other. The panel node finds its layer through the claims once the graph runs, so the layer must
 * stay in place until then.
 */
#include "AurenDiarization/Engine/SegmentationDense.hpp"

#include <cstring>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenGgml/CustomOperation.hpp"

#include <ggml.h>

namespace auren {

namespace {

// A panel node: every frame of every window through the layer's PanelMatrix,
// the bias and the leaky ReLU in the product's epilogue.
void segmentationDensePanel(lm_ggml_tensor* out, int ith, int nth, const SegmentationDense::Claims& claims) {
    const lm_ggml_tensor* in = out->src[0];
    // ggml's strides are in bytes, those of PanelMatrix::Rows in floats.
    const auto floats = [](std::size_t bytes) { return static_cast<std::int64_t>(bytes / sizeof(float)); };
    // A convolution needs no copy of its input: each output frame's row is a stretch of the input
    // itself, starting `stride` frames after the one before. With 5 taps of 80 channels and a
    // stride of 1, a row has 400 values and the next starts 80 further on, so they overlap.
    const PanelMatrix::Rows rows{static_cast<const float*>(in->data), claims.layer->stride() * floats(in->nb[1]),
                                 out->ne[1], floats(in->nb[2])};
    claims.layer->panel().multiplyRows(rows, out->ne[1] * out->ne[2], {static_cast<float*>(out->data), out->ne[0]},
                                       claims.layer->epilogue(), claims.share(ith, nth));
}

}  // namespace

void SegmentationDense::ContextFree::operator()(lm_ggml_context* context) const noexcept { lm_ggml_free(context); }

SegmentationDense::SegmentationDense(const Layer& layer)
    : name_(layer.name),
      taps_(layer.taps),
      stride_(layer.stride),
      panel_(layer.weights, layer.inputs, layer.outputs, layer.bias),
      leaky_(layer.leaky),
      leakySlope_(layer.leakySlope) {
    // Taps below 1 are refused first, so the remainder never divides by zero. A remainder would
    // mean that the taps don't share one number of channels.
    if (taps_ < 1 || stride_ < 1 || layer.inputs % taps_ != 0) {
        throw AurenError::invalidInput("The speaker segmentation weights have a convolution of an unexpected shape: " +
                                       name_ + ".");
    }
    // Room is kept for two tensors even when the layer has no bias.
    const std::size_t bytes = 2 * lm_ggml_tensor_overhead() + (layer.weights.size() + layer.bias.size()) * sizeof(float) +
                              2 * LM_GGML_MEM_ALIGN;
    context_.reset(lm_ggml_init(lm_ggml_init_params{bytes, nullptr, false}));
    if (!context_) throw AurenError::unavailable("The speaker segmentation has no memory left.");
    weight_ = lm_ggml_new_tensor_2d(context_.get(), LM_GGML_TYPE_F32, layer.inputs, layer.outputs);
    lm_ggml_format_name(weight_, "%s.weight", layer.name.c_str());
    std::memcpy(weight_->data, layer.weights.data(), layer.weights.size_bytes());
    // `bias_` then stays null, which apply reads as no addition.
    if (layer.bias.empty()) return;
    bias_ = lm_ggml_new_tensor_1d(context_.get(), LM_GGML_TYPE_F32, layer.outputs);
    lm_ggml_format_name(bias_, "%s.bias", layer.name.c_str());
    std::memcpy(bias_->data, layer.bias.data(), layer.bias.size_bytes());
}

// Carries only the activation, as the bias went to the PanelMatrix in the constructor.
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
    // A row of 400 inputs over 5 taps means 80 channels a frame.
    const std::int64_t channels = inputs() / taps_;
    // Only whole runs of taps count: 251 taps every 10 over 1000 samples give 749 / 10 + 1 = 75
    // frames.
    const std::int64_t frames = (input->ne[1] - taps_) / stride_ + 1;
    if (input->ne[0] != channels || frames < 1) {
        throw AurenError::invalidInput("The speaker segmentation's layer " + name_ + " was given input of the wrong size.");
    }
    if (form == Form::ggml) {
        lm_ggml_tensor* x = nullptr;
        // With one tap and no stride every frame is a row already, so one product does it.
        if (taps_ == 1 && stride_ == 1) {
            x = lm_ggml_mul_mat(context, weight_, input);
        } else if (channels == 1 && input->ne[2] == 1 && lm_ggml_is_contiguous(input)) {
            // ggml's conv_1d (its im2col in F32, not the F16 conv_1d takes):
            // the rows of taps, then the product.
            lm_ggml_tensor* kernel = lm_ggml_reshape_3d(context, weight_, taps_, 1, outputs());
            lm_ggml_tensor* samples = lm_ggml_reshape_3d(context, input, input->ne[1], 1, 1);
            // The kernel only gives im2col its shape here; the weights come in with the product
            // below. No padding and a dilation of 1 yield the same frames as computed above.
            lm_ggml_tensor* rows = lm_ggml_im2col(context, kernel, samples, static_cast<int>(stride_), 0, 0, 0, 1, 0,
                                                  false, LM_GGML_TYPE_F32);
            lm_ggml_format_name(rows, "%s.rows", name_.c_str());
            x = lm_ggml_mul_mat(context, weight_, lm_ggml_reshape_2d(context, rows, taps_, frames));
        } else {
            // Σ over the taps of the tap's weights times the frames from that tap.
            for (std::int64_t tap = 0; tap < taps_; ++tap) {
                // Takes `channels` columns out of each weight row but keeps the full row stride:
                // with 80 channels, tap 2 starts at value 160.
                lm_ggml_tensor* weights = lm_ggml_view_2d(context, weight_, channels, outputs(), weight_->nb[1],
                                                          static_cast<std::size_t>(tap * channels) * sizeof(float));
                // Frame f of this view is input frame f · stride + tap, so adding up the products
                // over the taps gives the convolution.
                lm_ggml_tensor* from = lm_ggml_view_3d(context, input, channels, frames, input->ne[2],
                                                       static_cast<std::size_t>(stride_) * input->nb[1], input->nb[2],
                                                       static_cast<std::size_t>(tap) * input->nb[1]);
                lm_ggml_tensor* product = lm_ggml_format_name(lm_ggml_mul_mat(context, weights, from), "%s.tap.%lld",
                                                              name_.c_str(), static_cast<long long>(tap));
                x = x == nullptr ? product : lm_ggml_add(context, x, product);
            }
        }
        lm_ggml_format_name(x, "%s.product", name_.c_str());
        if (bias_ != nullptr) x = lm_ggml_add(context, x, bias_);
        // Whichever operation comes last bears the layer's plain name.
        if (!leaky_) return lm_ggml_set_name(x, name_.c_str());
        lm_ggml_format_name(x, "%s.biased", name_.c_str());
        return lm_ggml_set_name(lm_ggml_leaky_relu(context, x, leakySlope_, false), name_.c_str());
    }
    // Set while the graph is built, read by segmentationDensePanel when it runs.
    claims.layer = this;
    lm_ggml_tensor* sources[] = {input};
    return lm_ggml_set_name(CustomOperation{.extents = {outputs(), frames, input->ne[2], 1}, .sources = sources}
                                .add<segmentationDensePanel>(context, claims),
                            name_.c_str());
}

}  // namespace auren
