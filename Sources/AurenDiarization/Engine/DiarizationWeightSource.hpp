#pragma once

#include <filesystem>
#include <string>

namespace auren {

// One upstream weight file the converter takes in: its role in the engine
// ("segmentation", "embedding", "plda"), which prefixes its tensors' names in
// the converted file, where it is, and its format.
struct DiarizationWeightSource {
    enum class Format { torchCheckpoint, numpyArchive };

    std::string role;
    std::filesystem::path file;
    Format format = Format::torchCheckpoint;

    bool operator==(const DiarizationWeightSource&) const = default;
};

}  // namespace auren
