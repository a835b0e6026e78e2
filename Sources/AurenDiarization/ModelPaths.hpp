#pragma once

#include <filesystem>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

// The models folder, "Models" in the support folder, below which every
// downloaded model has a folder of its own. Computed from the environment.
namespace ModelPaths {

std::filesystem::path models(const Environment& environment);
std::filesystem::path models();

}  // namespace ModelPaths

}  // namespace auren
