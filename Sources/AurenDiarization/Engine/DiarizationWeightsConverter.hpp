#pragma once

#include <filesystem>
#include <vector>

#include "AurenDiarization/Engine/DiarizationWeightSource.hpp"

namespace auren {

struct SystemEnv;

// Turns the upstream weight files into one GGUF file at `destination`:
// every floating-point tensor of every source (of a checkpoint that holds a
// state dict, only the state dict's), named "<role>.<name>" (a
// checkpoint's leading "state_dict." dropped), matrices and kernels (two or
// more dimensions) of torch checkpoints as F16 unless a value lies outside
// F16's range, vectors (norms, biases) and NumPy arrays as F32; integer
// tensors (batch counters) are left out. The header holds the converter's
// version and each source's SHA-256 (DiarizationWeightsFormat.hpp).
//
// Every source is read and checked before anything is written; a refused
// source (AurenError::invalidInput from the readers, or a role given twice,
// a name too long for the file, a tensor of more than four dimensions)
// leaves `destination` untouched. The file is published whole by the
// storage layer's replacing write, mode 0600, into an existing folder,
// through the file steps of `env`.
namespace DiarizationWeightsConverter {

struct Options {
    // Off: every tensor is kept F32 (the engine's arithmetic measured on the
    // weights as published).
    bool halfMatrices = true;
};

void convert(const std::vector<DiarizationWeightSource>& sources, const std::filesystem::path& destination,
             const SystemEnv& env, const Options& options = {});

}  // namespace DiarizationWeightsConverter

}  // namespace auren
