#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The identity of a whole model tree, and the file list of a downloaded one.
namespace ModelTreeDigest {

// SHA-256 (lower-case hex) of the lines "<path>\t<size>\t<sha256 lower>\n",
// sorted by their bytes and joined: independent of the list's order.
std::string digest(const std::vector<PinnedFile>& files);

// Every regular file below `folder` (hashed; links, devices and the like
// refused), sorted by path; an entry named `skippedAtTop` directly in the
// folder is left out. Errors: "Cannot list the model folder <folder>.",
// "Cannot read the model file <path>." (AurenError::io), "The model folder
// contains <path>, which is not a regular file." (AurenError::invalidInput).
// The files are opened through the file steps of `env`.
std::vector<PinnedFile> manifest(const std::filesystem::path& folder, std::string_view skippedAtTop,
                                 const SystemEnv& env);

}  // namespace ModelTreeDigest

}  // namespace auren
