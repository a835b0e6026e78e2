#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren::StoreTemporaries {

// Removes what writes killed midway left in a store's folder: the temporary
// files of the support folder's stores, each written under its own lock, once
// none of them can be a write under way (older than the grace of a stranded
// removal). A failure is only logged: the store's own work goes on.
inline void sweep(const std::filesystem::path& folder, const SystemEnv& env) noexcept {
    try {
        const auto grace = std::chrono::seconds(static_cast<std::int64_t>(AtomicFile::strandedRemovalGrace));
        AtomicFile::removeStaleTemporaryFiles(folder, env.wallNow() - grace, env);
    } catch (const std::exception& error) {
        AtomicFile::log().error("Cannot remove the leftover temporary files: %{public}s", {error.what()});
    }
}

}  // namespace auren::StoreTemporaries
