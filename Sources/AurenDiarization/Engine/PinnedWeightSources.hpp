#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AurenDiarization/Engine/DiarizationWeightSource.hpp"
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

struct SystemEnv;

// Which pinned speaker-model file feeds which part of the speaker engine:
// each upstream weight file's path below the repository folder, its role in
// the converted file and its format. Set-up converts these files of a
// verified download into `convertedName` beside them; the engine then
// accepts that file only when it was converted from exactly the pinned
// files (each role's SHA-256 the pin's).
namespace PinnedWeightSources {

struct Entry {
    std::string_view relativePath;
    std::string_view role;
    DiarizationWeightSource::Format format;
};

// Sorted by relative path.
const std::vector<Entry>& table();

// The converted file's name in the repository folder (the engine reads it
// from there: GgmlDiarizationEngine::Options::weightsFile).
inline constexpr std::string_view convertedName = "diarization.gguf";

// The table's files below `repositoryFolder`.
std::vector<DiarizationWeightSource> sources(const std::filesystem::path& repositoryFolder);

// Converts the table's files below `repositoryFolder` into `convertedName`
// there (DiarizationWeightsConverter: a refused file writes nothing),
// through the file steps of `env`.
void convert(const std::filesystem::path& repositoryFolder, const SystemEnv& env);

// Each role's source SHA-256 (lower case) taken from the pin of its file;
// a role whose file is not pinned is left out, so no converted file is
// accepted.
std::map<std::string, std::string> expectedSources(const std::vector<PinnedFile>& pinned);

// The engine of an install of `pinned`: default options on the thread
// budget given (none: one thread), accepting only weights converted from
// the pinned files.
std::shared_ptr<GgmlDiarizationEngine> engine(const std::vector<PinnedFile>& pinned, ThreadBudget* budget = nullptr);

}  // namespace PinnedWeightSources

}  // namespace auren
