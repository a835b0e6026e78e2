#pragma once

#include <filesystem>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The per-user temporary folder (AurenPaths::temporary): where children's
// output files, hand-over files and renders go, on disk and never in the
// shared /tmp.
namespace PrivateTemporaryFolder {

// Makes the folder when missing (missing parents too, each with mode 0700),
// then checks, through the opened folder itself, that it is a real folder
// (not a link) owned by this user; one of ours that others could enter is
// narrowed to 0700. Returns its path. Throws AurenError::permissionDenied
// "The temporary folder <path> belongs to another user." for someone else's,
// and the file layer's errors when it cannot be made or opened.
std::filesystem::path ensure(const Environment& environment, const SystemEnv& env);

}  // namespace PrivateTemporaryFolder

}  // namespace auren
