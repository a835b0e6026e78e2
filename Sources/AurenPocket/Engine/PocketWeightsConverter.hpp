#pragma once

#include <filesystem>

namespace auren {

struct SystemEnv;

// Turns the natural voices' downloaded safetensors into the GGUF file the
// engine loads (PocketWeightsFormat.hpp): every floating-point tensor (F32,
// F16, BF16) as an F32 tensor of the same elements (F16 and BF16 widen
// exactly, so the engine computes with the very numbers it read before),
// under its own name and with its shape; tensors of other dtypes are left
// out.
//
// The source is read and checked whole before anything is written; a refused
// source (`AurenError::invalidInput`: a damaged file, a tensor of more than
// four dimensions) leaves `destination` untouched. The file is published
// whole by the storage layer's replacing write (a hidden temporary file in
// the same folder, flushed, renamed over `destination`, the folder flushed),
// mode 0600, so that an interrupted conversion never leaves a file under the
// destination's name; the write goes through the file steps of `env`.
namespace PocketWeightsConverter {

void convert(const std::filesystem::path& source, const std::filesystem::path& destination, const SystemEnv& env);

// Whether `destination` is a GGUF file this converter wrote: its header
// names the natural voices' weights and this converter's version (the
// tensors are checked when they are loaded).
bool isCurrent(const std::filesystem::path& destination);

// Converts `source` unless `destination` is current; whether it converted.
// A missing source is refused as `convert` refuses it.
bool convertUnlessCurrent(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const SystemEnv& env);

}  // namespace PocketWeightsConverter

}  // namespace auren
