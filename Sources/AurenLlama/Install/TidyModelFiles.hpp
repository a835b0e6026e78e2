#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The file steps of the Tidy Up model's install: deleting a file that may be
// missing and the digest of a file.
namespace TidyModelFiles {

// Deletes the file (never what a link points to) when it exists; a failed
// deletion: AurenError::io with the file system's reason. The folder is
// flushed after a deletion, all through the file steps of `env`. True when
// there was a file to delete.
bool removeIfPresent(const std::filesystem::path& file, const SystemEnv& env);

// The SHA-256 of the file as 64 lower-case hexadecimal digits, read as
// FileDigest reads it; after each block `progress` gets
// base + (1 − base) × bytes hashed ÷ size (a size below 2 counts as 1). The
// token is looked at before each block (CancellationError).
std::string sha256(const std::filesystem::path& file, double base, const std::function<void(double)>& progress,
                   std::stop_token token);

}  // namespace TidyModelFiles

}  // namespace auren
