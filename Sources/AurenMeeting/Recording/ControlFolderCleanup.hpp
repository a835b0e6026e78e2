#pragma once

#include <filesystem>

namespace auren {

// Once the exit record is written: removes the request files still in the
// session's control folder, then its `.closed` marker; a missing folder is
// skipped silently.
void cleanControlFolder(const std::filesystem::path& session);

}  // namespace auren
