#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeightSource.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarizationTests/Engine/EngineTestSupport.hpp"

namespace auren::testsupport {

// Converts the upstream weights a script wrote into `folder` (segmentation.pt,
// embedding.pt, xvec_transform.npz and plda.npz) into the engine's file
// <folder>/models/speaker-diarization/diarization.gguf; returns each source
// file's SHA-256 by its role, as the engine expects them.
inline std::map<std::string, std::string> convertEngineWeights(const std::filesystem::path& folder) {
    using Format = DiarizationWeightSource::Format;
    const std::vector<DiarizationWeightSource> sources = {
        {"segmentation", folder / "segmentation.pt", Format::torchCheckpoint},
        {"embedding", folder / "embedding.pt", Format::torchCheckpoint},
        {"xvector", folder / "xvec_transform.npz", Format::numpyArchive},
        {"plda", folder / "plda.npz", Format::numpyArchive}};
    std::map<std::string, std::string> digests;
    for (const auto& source : sources) digests[source.role] = SHA256::hex(readFileBytes(source.file));
    std::filesystem::create_directories(folder / "models" / "speaker-diarization");
    DiarizationWeightsConverter::convert(sources, folder / "models" / "speaker-diarization" / "diarization.gguf");
    return digests;
}

}  // namespace auren::testsupport
