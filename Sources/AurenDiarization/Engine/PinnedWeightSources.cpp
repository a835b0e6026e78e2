/*
 * One fixed table ties each weight file's path to its role and format, and the other functions
 * work from it: the list handed to the converter, and the digests by role that the engine gets to
 * judge converted weights by. Since both sides walk the same table, a role added there reaches
 * conversion and checking together.
 */
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"

#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"

namespace auren::PinnedWeightSources {

const std::vector<Entry>& table() {
    using Format = DiarizationWeightSource::Format;
    static const std::vector<Entry> entries{
        {"embedding/pytorch_model.bin", "embedding", Format::torchCheckpoint},
        {"plda/plda.npz", "plda", Format::numpyArchive},
        {"plda/xvec_transform.npz", "xvector", Format::numpyArchive},
        {"segmentation/pytorch_model.bin", "segmentation", Format::torchCheckpoint},
    };
    return entries;
}

std::vector<DiarizationWeightSource> sources(const std::filesystem::path& repositoryFolder) {
    std::vector<DiarizationWeightSource> result;
    for (const auto& entry : table()) {
        result.push_back({std::string(entry.role), repositoryFolder / std::string(entry.relativePath), entry.format});
    }
    return result;
}

void convert(const std::filesystem::path& repositoryFolder, const SystemEnv& env) {
    DiarizationWeightsConverter::convert(sources(repositoryFolder), repositoryFolder / std::string(convertedName), env);
}

std::map<std::string, std::string> expectedSources(const std::vector<PinnedFile>& pinned) {
    std::map<std::string, std::string> expected;
    for (const auto& entry : table()) {
        for (const auto& pin : pinned) {
            // Paths are compared exactly, so a pin outside the table is ignored, and of two pins
            // with the same path the later one's digest stands.
            if (pin.relativePath != entry.relativePath) continue;
            std::string digest = pin.sha256;
            // Lowers ASCII letters whatever the locale: "AB3F" becomes "ab3f".
            for (char& c : digest) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            expected[std::string(entry.role)] = std::move(digest);
        }
    }
    return expected;
}

std::shared_ptr<GgmlDiarizationEngine> engine(const std::vector<PinnedFile>& pinned, ThreadBudget* budget) {
    GgmlDiarizationEngine::Options options;
    options.budget = budget;
    options.expectedSources = expectedSources(pinned);
    return std::make_shared<GgmlDiarizationEngine>(std::move(options));
}

}  // namespace auren::PinnedWeightSources
