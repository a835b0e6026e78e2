#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/PocketWeightsConverter.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TinyPocketModel {

// One F32 tensor of a model the tests write: shape outermost first.
struct Tensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

using Tensors = std::map<std::string, Tensor>;

// Writes the tensors as a safetensors file (F32, in name order).
inline void writeSafetensors(const std::filesystem::path& path, const Tensors& tensors) {
    nlohmann::json header = nlohmann::json::object();
    std::uint64_t offset = 0;
    for (const auto& [name, tensor] : tensors) {
        const std::uint64_t size = tensor.values.size() * sizeof(float);
        header[name] = {{"dtype", "F32"}, {"shape", tensor.shape}, {"data_offsets", {offset, offset + size}}};
        offset += size;
    }
    const std::string text = header.dump();
    std::ofstream stream(path, std::ios::binary);
    const std::uint64_t length = text.size();
    for (int index = 0; index < 8; ++index) stream.put(static_cast<char>((length >> (8 * index)) & 0xFF));
    stream << text;
    for (const auto& [name, tensor] : tensors) {
        stream.write(reinterpret_cast<const char*>(tensor.values.data()),
                     static_cast<std::streamsize>(tensor.values.size() * sizeof(float)));
    }
}

// The weights of a safetensors file the tests wrote, as the engine loads
// them: converted once into a GGUF file beside it and read from there.
inline PocketWeights loadConverted(const std::filesystem::path& safetensors) {
    std::filesystem::path converted = safetensors;
    converted.replace_extension(".gguf");
    PocketWeightsConverter::convert(safetensors, converted, testsupport::testEnv());
    return PocketWeights::load(converted);
}

// `count` normal numbers of standard deviation `scale` around `mean`.
inline std::vector<float> randomValues(SeededGenerator& generator, std::size_t count, double scale, double mean = 0.0) {
    std::vector<float> values(count);
    for (auto& value : values) value = static_cast<float>(mean + scale * generator.normal());
    return values;
}

// A random flow-model layer of the engine's shape under `prefix`.
inline void addRandomLayer(Tensors& tensors, const std::string& prefix, std::int64_t width, std::int64_t hidden,
                           bool layerScales, SeededGenerator& generator) {
    const auto size = [](std::int64_t rows, std::int64_t columns) { return static_cast<std::size_t>(rows * columns); };
    const double inScale = 1.0 / std::sqrt(static_cast<double>(width));
    tensors[prefix + "norm1.weight"] = {{width}, randomValues(generator, size(1, width), 0.2, 1.0)};
    tensors[prefix + "norm1.bias"] = {{width}, randomValues(generator, size(1, width), 0.2)};
    tensors[prefix + "self_attn.in_proj.weight"] = {{3 * width, width},
                                                    randomValues(generator, size(3 * width, width), 2.0 * inScale)};
    tensors[prefix + "self_attn.out_proj.weight"] = {{width, width},
                                                     randomValues(generator, size(width, width), inScale)};
    tensors[prefix + "norm2.weight"] = {{width}, randomValues(generator, size(1, width), 0.2, 1.0)};
    tensors[prefix + "norm2.bias"] = {{width}, randomValues(generator, size(1, width), 0.2)};
    tensors[prefix + "linear1.weight"] = {{hidden, width}, randomValues(generator, size(hidden, width), inScale)};
    tensors[prefix + "linear2.weight"] = {
        {width, hidden}, randomValues(generator, size(width, hidden), 1.0 / std::sqrt(static_cast<double>(hidden)))};
    if (layerScales) {
        tensors[prefix + "layer_scale_1.scale"] = {{width}, randomValues(generator, size(1, width), 0.3, 0.8)};
        tensors[prefix + "layer_scale_2.scale"] = {{width}, randomValues(generator, size(1, width), 0.3, 0.8)};
    }
}

// A random linear layer [out, in] with bias under `name`.
inline void addRandomLinear(Tensors& tensors, const std::string& name, std::int64_t out, std::int64_t in,
                            SeededGenerator& generator, double gain = 1.0) {
    tensors[name + ".weight"] = {
        {out, in},
        randomValues(generator, static_cast<std::size_t>(out * in), gain / std::sqrt(static_cast<double>(in)))};
    tensors[name + ".bias"] = {{out}, randomValues(generator, static_cast<std::size_t>(out), 0.1)};
}

// A random flow head under `prefix`: `latent` wide latents, `channels` wide
// blocks, conditioned on rows `condition` wide, time frequencies
// `frequencies` wide (stored when `storedFrequencies`).
inline void addRandomFlowHead(Tensors& tensors, const std::string& prefix, std::int64_t latent, std::int64_t channels,
                              std::int64_t condition, int blocks, std::int64_t frequencies, bool storedFrequencies,
                              SeededGenerator& generator) {
    for (const std::string time : {"time_embed.0.", "time_embed.1."}) {
        addRandomLinear(tensors, prefix + time + "mlp.0", channels, frequencies, generator);
        addRandomLinear(tensors, prefix + time + "mlp.2", channels, channels, generator);
        tensors[prefix + time + "mlp.3.alpha"] = {
            {channels}, randomValues(generator, static_cast<std::size_t>(channels), 0.2, 1.0)};
        if (storedFrequencies) {
            std::vector<float> values;
            const std::int64_t half = frequencies / 2;
            for (std::int64_t index = 0; index < half; ++index) {
                values.push_back(static_cast<float>(
                    std::exp(-std::log(10000.0) * static_cast<double>(index) / static_cast<double>(half))));
            }
            tensors[prefix + time + "freqs"] = {{half}, values};
        }
    }
    addRandomLinear(tensors, prefix + "cond_embed", channels, condition, generator);
    addRandomLinear(tensors, prefix + "input_proj", channels, latent, generator);
    for (int block = 0; block < blocks; ++block) {
        const std::string name = prefix + "res_blocks." + std::to_string(block) + ".";
        tensors[name + "in_ln.weight"] = {{channels},
                                          randomValues(generator, static_cast<std::size_t>(channels), 0.2, 1.0)};
        tensors[name + "in_ln.bias"] = {{channels}, randomValues(generator, static_cast<std::size_t>(channels), 0.2)};
        addRandomLinear(tensors, name + "mlp.0", channels, channels, generator);
        addRandomLinear(tensors, name + "mlp.2", channels, channels, generator);
        addRandomLinear(tensors, name + "adaLN_modulation.1", 3 * channels, channels, generator, 0.5);
    }
    addRandomLinear(tensors, prefix + "final_layer.adaLN_modulation.1", 2 * channels, channels, generator, 0.5);
    addRandomLinear(tensors, prefix + "final_layer.linear", latent, channels, generator);
}

// A random output norm and end head under `prefix` for rows `width` wide.
inline void addRandomEndHead(Tensors& tensors, const std::string& prefix, std::int64_t width,
                             SeededGenerator& generator) {
    tensors[prefix + "out_norm.weight"] = {{width}, randomValues(generator, static_cast<std::size_t>(width), 0.2, 1.0)};
    tensors[prefix + "out_norm.bias"] = {{width}, randomValues(generator, static_cast<std::size_t>(width), 0.2)};
    addRandomLinear(tensors, prefix + "out_eos", 1, width, generator);
}

// The layout of an audio decoder under "mimi.": `latent` wide latents
// projected to `channels`, upsampled `upsampleStride` times (one group a
// channel, kernel twice the stride), then decoder layers model.<n>: a
// convolution to filters * 2^ratios channels, and per ratio an ELU, a
// transposed convolution halving the channels (kernel twice the ratio) and a
// residual block (its inner width the channels / compress), then an ELU and
// a convolution to one channel.
struct DecoderShape {
    std::int64_t latent = 8;
    std::int64_t channels = 32;
    std::int64_t filters = 2;
    std::vector<std::int64_t> ratios{6, 5, 4};
    std::int64_t kernel = 7;
    std::int64_t lastKernel = 7;
    std::int64_t residualKernel = 3;
    std::int64_t compress = 2;
    std::int64_t upsampleStride = 16;
};

// A random audio decoder of that layout.
inline void addRandomMimiDecoder(Tensors& tensors, const DecoderShape& shape, SeededGenerator& generator) {
    const auto add = [&](const std::string& name, std::vector<std::int64_t> extents, bool bias) {
        std::size_t count = 1;
        for (const auto extent : extents) count *= static_cast<std::size_t>(extent);
        const double fanIn = static_cast<double>(count) / static_cast<double>(extents[0]);
        tensors[name + ".weight"] = {extents, randomValues(generator, count, 1.0 / std::sqrt(fanIn))};
        if (bias)
            tensors[name + ".bias"] = {{extents[0]},
                                       randomValues(generator, static_cast<std::size_t>(extents[0]), 0.1)};
    };
    const std::int64_t upsampleKernel = 2 * shape.upsampleStride;
    add("mimi.quantizer.output_proj", {shape.channels, shape.latent, 1}, false);
    tensors["mimi.upsample.convtr.convtr.weight"] = {
        {shape.channels, 1, upsampleKernel},
        randomValues(generator, static_cast<std::size_t>(shape.channels * upsampleKernel), 0.25)};
    std::int64_t width = shape.filters << shape.ratios.size();
    add("mimi.decoder.model.0.conv.conv", {width, shape.channels, shape.kernel}, true);
    int index = 1;
    for (const std::int64_t ratio : shape.ratios) {
        const std::string base = "mimi.decoder.model." + std::to_string(index + 1) + ".convtr.convtr";
        const std::int64_t kernel = 2 * ratio;
        tensors[base + ".weight"] = {{width, width / 2, kernel},
                                     randomValues(generator, static_cast<std::size_t>(width * (width / 2) * kernel),
                                                  1.0 / std::sqrt(static_cast<double>(width * 2)))};
        tensors[base + ".bias"] = {{width / 2}, randomValues(generator, static_cast<std::size_t>(width / 2), 0.1)};
        width /= 2;
        const std::string block = "mimi.decoder.model." + std::to_string(index + 2) + ".block.";
        add(block + "1.conv.conv", {width / shape.compress, width, shape.residualKernel}, true);
        add(block + "3.conv.conv", {width, width / shape.compress, 1}, true);
        index += 3;
    }
    add("mimi.decoder.model." + std::to_string(index + 1) + ".conv.conv", {1, width, shape.lastKernel}, true);
}

// A random audio decoder of that layout, narrow: `latent` wide latents,
// `channels` channels upsampled 16 times (one group a channel), then decoder
// layers model.0 to model.11 of strides 6, 5 and 4 (1920 samples a latent)
// from 16 channels down to one.
inline void addRandomDecoder(Tensors& tensors, std::int64_t latent, std::int64_t channels, SeededGenerator& generator) {
    DecoderShape shape;
    shape.latent = latent;
    shape.channels = channels;
    addRandomMimiDecoder(tensors, shape, generator);
}

}  // namespace TinyPocketModel
}  // namespace auren
