/*
 * Joins "Models" onto the support root from AurenPaths, with a given environment or without one,
 * and does not create the folder.
 */
#include "AurenDiarization/ModelPaths.hpp"

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren::ModelPaths {

std::filesystem::path models(const Environment& environment) { return AurenPaths::supportRoot(environment) / "Models"; }

std::filesystem::path models() { return AurenPaths::supportRoot() / "Models"; }

}  // namespace auren::ModelPaths
