#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The files of a transformers Whisper checkpoint (a published model or a
// fine-tune of one).
struct WhisperCheckpointFiles {
    std::filesystem::path safetensors;  // model.safetensors
    std::filesystem::path config;       // config.json
    std::filesystem::path vocabulary;   // vocab.json
    // preprocessor_config.json; its mel filters, when it has them, must
    // equal the computed ones.
    std::optional<std::filesystem::path> preprocessor;

    // The files of that name in `folder`, the preprocessor's only when it is
    // there. Touches nothing else.
    static WhisperCheckpointFiles in(const std::filesystem::path& folder);
};

// One conversion: the checkpoint, the whisper.cpp model file to write
// (replaced whole, 0600, through `env`'s file steps), the progress from 0 to
// 1 and the token looked at between tensors.
struct WhisperConversionRequest {
    WhisperCheckpointFiles files;
    std::filesystem::path output;
    std::function<void(double fraction)> progress;
    std::stop_token token;
    std::reference_wrapper<const SystemEnv> env;
};

// A transformers Whisper checkpoint converted into whisper.cpp's own model
// file, F16: the header from config.json (the text context is
// max_target_positions), the mel filter bank computed (Slaney scale and
// normalisation, 0 to 8 kHz, 201 bins), the tokens 0..50256 of vocab.json
// turned back into bytes through the inverse of GPT-2's byte-to-character
// map (whisper.cpp adds the special tokens itself), then the tensors under
// whisper.cpp's names, dimensions innermost first and data in the order
// stored: every vector, both convolution biases (as [d, 1]) and both
// positional embeddings in float32, the other matrices in F16. The output
// projection is the token embedding and is not written.
//
// A checkpoint that is not such a Whisper model (a setting of config.json
// missing, a tensor missing, of another shape or unknown, a cut or damaged
// model.safetensors, a vocabulary without GPT-2's byte form or without the
// blank, mel filters that differ) is refused with one sentence naming the
// file, AurenError::invalidInput; nothing is left at `output` then. A stop
// of the token is a CancellationError.
namespace WhisperCheckpointConverter {

inline constexpr int textTokens = 50257;
inline constexpr int frequencyBins = 201;

void convert(const WhisperConversionRequest& request);

// The mel filter bank, `mels` rows of frequencyBins weights, in float32.
std::vector<float> melFilters(int mels);

// Whether two floats are at most `ulps` units in the last place apart.
bool withinUlps(float a, float b, int ulps);

}  // namespace WhisperCheckpointConverter

}  // namespace auren
