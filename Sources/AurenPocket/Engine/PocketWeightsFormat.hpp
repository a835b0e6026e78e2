#pragma once

#include <cstddef>
#include <cstdint>

#include "AurenCore/Weights/SafetensorsFile.hpp"

namespace auren::PocketWeightsFormat {

// The natural voices' converted weights: one GGUF file beside the downloaded
// safetensors whose header names its kind, the version of the converter that
// wrote it and every tensor's full name, so that a file of another kind or
// written by another converter is converted again or refused.

// Raised whenever the converter's output changes for the same source.
inline constexpr std::uint32_t converterVersion = 1;

inline constexpr const char* architectureKey = "general.architecture";
inline constexpr const char* architecture = "pocket-tts";
inline constexpr const char* converterVersionKey = "pocket.converter_version";
// The full names of the tensors, in the file's tensor order: GGUF holds
// names of at most `maximumTensorNameLength` characters, and the model's
// longest run past that.
inline constexpr const char* tensorNamesKey = "pocket.tensor_names";

// The longest name a GGUF tensor can carry (ggml's limit less its final
// zero); a longer one is stored under its index ("tensor.<index>").
inline constexpr std::size_t maximumTensorNameLength = 63;

// How the safetensors reader words a refused natural-voice file.
inline SafetensorsFile::Wording safetensorsWording() {
    return {"The natural voices' file", "Reinstall the natural voices with murmel setup --natural-voices."};
}

}  // namespace auren::PocketWeightsFormat
