#pragma once

#include <filesystem>
#include <vector>

#include "SileroWeights.hpp"

namespace auren::engines {

// whisper.cpp's file format for the Silero voice activity model: the magic
// "ggml", the model's type and version, its window and context in samples,
// the layer sizes, then each tensor under whisper.cpp's name (`_model.` and
// the model's own name) with its dimensions innermost first. Convolution
// weights and the STFT basis are stored as 16-bit floats, the rest as 32-bit
// floats, as whisper.cpp's loader allocates them.
class WhisperVadFile {
public:
    // Writes the 16 kHz weights (in the order SileroWeights::read gives them)
    // to `path`, through a temporary file beside it renamed into place.
    static void write(const std::filesystem::path& path, const std::vector<SileroTensor>& tensors);
};

}  // namespace auren::engines
