#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren {

// The arrays of a NumPy `.npz` archive (as `numpy.savez` writes it), each
// named by its entry without ".npy". Entries of other names are refused, as
// is any array NpyArray refuses.
namespace NpzArchive {

std::map<std::string, SourceTensor> read(const std::filesystem::path& path);

}  // namespace NpzArchive

}  // namespace auren
