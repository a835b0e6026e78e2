#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace auren::engines {

// One weight tensor of the Silero voice activity model: its name in the
// model (`encoder.0.reparam_conv.weight`), its dimensions outermost first,
// and its values.
struct SileroTensor {
    std::string name;
    std::vector<std::int64_t> dims;
    std::vector<float> values;
};

// The weights of the 16 kHz network of a Silero v5 ONNX model. The model
// holds two networks, one for 8 kHz and one for 16 kHz input, as the
// constants of the two branches of an `If` node on the sample rate; this
// reads the branch taken when the rate equals 16000.
class SileroWeights {
public:
    // The tensors in the order `names()` lists them; throws
    // std::runtime_error naming what is missing or malformed.
    static std::vector<SileroTensor> read(const std::filesystem::path& onnxModel);

    // The names of the tensors the network needs, with their dimensions.
    struct Expected {
        const char* name;
        std::vector<std::int64_t> dims;
    };
    static const std::vector<Expected>& expected();
};

}  // namespace auren::engines
