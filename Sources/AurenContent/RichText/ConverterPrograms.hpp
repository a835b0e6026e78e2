#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "AurenCore/Base/Environment.hpp"

namespace auren::ConverterPrograms {

// The absolute path of a converter program on the PATH of `environment`
// (absolute folders only). Throws AurenError::unavailable "<sentence>" when
// it is not there: `missing` says which program is missing and where it
// comes from.
std::filesystem::path find(const std::string& name, const Environment& environment, const std::string& missing);

// A time limit as a sentence says it: "60 seconds", "1 second", "0.25 seconds".
std::string limitText(std::chrono::milliseconds limit);

}  // namespace auren::ConverterPrograms
