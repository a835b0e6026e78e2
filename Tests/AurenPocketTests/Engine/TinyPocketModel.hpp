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

#include "AurenPocket/Engine/SeededGenerator.hpp"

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

// `count` normal numbers of standard deviation `scale` around `mean`.
inline std::vector<float> randomValues(SeededGenerator& generator, std::size_t count, double scale,
                                       double mean = 0.0) {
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
    tensors[prefix + "linear2.weight"] = {{width, hidden},
                                          randomValues(generator, size(width, hidden),
                                                       1.0 / std::sqrt(static_cast<double>(hidden)))};
    if (layerScales) {
        tensors[prefix + "layer_scale_1.scale"] = {{width}, randomValues(generator, size(1, width), 0.3, 0.8)};
        tensors[prefix + "layer_scale_2.scale"] = {{width}, randomValues(generator, size(1, width), 0.3, 0.8)};
    }
}

}  // namespace TinyPocketModel
}  // namespace auren
