#pragma once

#include <filesystem>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Once the exit record is written: removes the request files still in the
// session's control folder, then its `.closed` marker; a missing folder is
// skipped silently. The removals take the file steps of `env`.
void cleanControlFolder(const std::filesystem::path& session, const SystemEnv& env);

}  // namespace auren
