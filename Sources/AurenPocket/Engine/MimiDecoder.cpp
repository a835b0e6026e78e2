#include "AurenPocket/Engine/MimiDecoder.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"

namespace auren {

namespace {

[[noreturn]] void mimiDecoderRefuse(const std::string& reason) {
    throw AurenError::invalidInput("The natural voices' decoder does not fit the engine (" + reason +
                                   "). Reinstall the natural voices with murmel setup --natural-voices.");
}

StreamingConv mimiDecoderConv(const PocketWeights& weights, const std::string& name, std::int64_t dilation = 1) {
    std::vector<std::int64_t> shape = weights.shape(name + ".weight");
    while (shape.size() < 3) shape.insert(shape.begin(), 1);  // outer extents of one are not kept
    std::vector<float> bias;
    if (weights.contains(name + ".bias")) bias = weights.values(name + ".bias", {shape[0]});
    if (shape.size() != 3) mimiDecoderRefuse(name + " is not a convolution");
    return StreamingConv(weights.values(name + ".weight", shape), std::move(bias), shape[0], shape[1], shape[2],
                         dilation);
}

StreamingConvTranspose mimiDecoderConvTranspose(const PocketWeights& weights, const std::string& name,
                                                std::int64_t channels) {
    std::vector<std::int64_t> shape = weights.shape(name + ".weight");
    while (shape.size() < 3) shape.insert(shape.begin(), 1);  // outer extents of one are not kept
    if (shape.size() != 3 || shape[2] % 2 != 0) mimiDecoderRefuse(name + " is not an upsampling convolution");
    const bool perChannel = shape[1] == 1 && shape[0] == channels && channels > 1;
    const std::int64_t outputs = perChannel ? channels : shape[1];
    std::vector<float> bias;
    if (weights.contains(name + ".bias")) bias = weights.values(name + ".bias", {outputs});
    return StreamingConvTranspose(weights.values(name + ".weight", {shape[0], shape[1], shape[2]}), std::move(bias),
                                  shape[0], outputs, shape[2], shape[2] / 2, perChannel ? channels : 1);
}

void mimiDecoderElu(std::vector<float>& values) {
    for (float& value : values) value = value > 0.0f ? value : std::expm1(value);
}

}  // namespace

MimiDecoder::MimiDecoder(const PocketWeights& weights, const std::string& prefix, Settings settings)
    : threads_(settings.threads) {
    StreamingConv projection = mimiDecoderConv(weights, prefix + "quantizer.output_proj");
    latentWidth_ = projection.inputs();
    std::int64_t channels = projection.outputs();
    stages_.emplace_back(std::move(projection));
    StreamingConvTranspose upsample = mimiDecoderConvTranspose(weights, prefix + "upsample.convtr.convtr", channels);
    if (upsample.inputs() != channels) mimiDecoderRefuse("the upsampling does not take the latent's projection");
    frameSamples_ = upsample.stride();
    channels = upsample.outputs();
    stages_.emplace_back(std::move(upsample));
    transformerAfter_ = stages_.size();
    for (int index = 0;; ++index) {
        const std::string layer = prefix + "decoder_transformer.transformer.layers." + std::to_string(index) + ".";
        if (!weights.contains(layer + "norm1.weight")) break;
        FlowTransformerLayer::Shape shape{channels, settings.transformerHeads};
        shape.context = settings.transformerContext;
        transformer_.emplace_back(weights, layer, shape);
        transformerCaches_.emplace_back();
    }
    const std::string model = prefix + "decoder.model.";
    const auto has = [&](int index, const std::string& rest) {
        return weights.contains(model + std::to_string(index) + rest);
    };
    const auto any = [&](int index) {
        return has(index, ".conv.conv.weight") || has(index, ".convtr.convtr.weight") ||
               has(index, ".block.1.conv.conv.weight");
    };
    const auto follows = [&](std::int64_t inputs, const std::string& name) {
        if (inputs != channels) {
            mimiDecoderRefuse(name + " takes " + std::to_string(inputs) + " channels, not " + std::to_string(channels));
        }
    };
    for (int index = 0; any(index) || any(index + 1); ++index) {
        const std::string name = model + std::to_string(index);
        if (has(index, ".conv.conv.weight")) {
            StreamingConv conv = mimiDecoderConv(weights, name + ".conv.conv");
            follows(conv.inputs(), name);
            channels = conv.outputs();
            stages_.emplace_back(std::move(conv));
        } else if (has(index, ".convtr.convtr.weight")) {
            StreamingConvTranspose conv = mimiDecoderConvTranspose(weights, name + ".convtr.convtr", channels);
            follows(conv.inputs(), name);
            channels = conv.outputs();
            frameSamples_ *= conv.stride();
            stages_.emplace_back(std::move(conv));
        } else if (has(index, ".block.1.conv.conv.weight")) {
            Residual residual{mimiDecoderConv(weights, name + ".block.1.conv.conv"),
                              mimiDecoderConv(weights, name + ".block.3.conv.conv")};
            follows(residual.first.inputs(), name);
            if (residual.first.outputs() != residual.second.inputs() || residual.second.outputs() != channels) {
                mimiDecoderRefuse(name + "'s residual block does not return to its width");
            }
            stages_.emplace_back(std::move(residual));
        } else {
            stages_.emplace_back(Elu{});
        }
    }
    if (channels != 1) mimiDecoderRefuse("its last layer gives " + std::to_string(channels) + " channels, not one");
}

std::vector<float> MimiDecoder::decodeFrame(const std::vector<float>& latent) {
    if (static_cast<std::int64_t>(latent.size()) != latentWidth_) {
        throw AurenError::invalidInput("The natural voices' decoder was given a latent of the wrong width.");
    }
    std::vector<float> values = latent;
    std::int64_t frames = 1;
    for (std::size_t index = 0; index < stages_.size(); ++index) {
        if (index == transformerAfter_ && !transformer_.empty()) values = runTransformer(values, frames);
        Stage& stage = stages_[index];
        if (auto* conv = std::get_if<StreamingConv>(&stage)) {
            values = conv->step(values, frames);
        } else if (auto* up = std::get_if<StreamingConvTranspose>(&stage)) {
            values = up->step(values, frames);
            frames *= up->stride();
        } else if (auto* residual = std::get_if<Residual>(&stage)) {
            std::vector<float> inner = values;
            mimiDecoderElu(inner);
            inner = residual->first.step(inner, frames);
            mimiDecoderElu(inner);
            inner = residual->second.step(inner, frames);
            for (std::size_t index = 0; index < values.size(); ++index) values[index] += inner[index];
        } else {
            mimiDecoderElu(values);
        }
    }
    return values;
}

std::vector<float> MimiDecoder::runTransformer(const std::vector<float>& channelMajor, std::int64_t frames) {
    const auto width = static_cast<std::int64_t>(channelMajor.size()) / frames;
    std::vector<float> rows(channelMajor.size());
    for (std::int64_t channel = 0; channel < width; ++channel) {
        for (std::int64_t frame = 0; frame < frames; ++frame)
            rows[frame * width + channel] = channelMajor[channel * frames + frame];
    }
    for (std::size_t layer = 0; layer < transformer_.size(); ++layer) {
        rows = transformer_[layer].forward(rows, transformerCaches_[layer], threads_);
    }
    std::vector<float> result(channelMajor.size());
    for (std::int64_t channel = 0; channel < width; ++channel) {
        for (std::int64_t frame = 0; frame < frames; ++frame)
            result[channel * frames + frame] = rows[frame * width + channel];
    }
    return result;
}

std::vector<float> MimiDecoder::decode(const std::function<std::optional<std::vector<float>>()>& next,
                                       std::stop_token stopToken) {
    std::vector<float> samples;
    while (true) {
        if (stopToken.stop_requested()) throw CancellationError();
        std::optional<std::vector<float>> latent = next();
        if (!latent) break;
        if (stopToken.stop_requested()) throw CancellationError();
        const std::vector<float> frame = decodeFrame(*latent);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    return samples;
}

}  // namespace auren
