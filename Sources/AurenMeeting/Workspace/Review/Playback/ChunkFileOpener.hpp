#pragma once

#include <filesystem>
#include <optional>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Opens a session's chunk files as AtomicFile::openForReading does (the
// folders on the way through a chain that follows no link, a regular file,
// no link), keeping the last folder open: a track's chunks share one, so its
// chain is walked once, not for every chunk.
class ChunkFileOpener {
public:
    // The folders and files are opened through the file steps of `env`.
    explicit ChunkFileOpener(const SystemEnv& env) : env_(&env) {}

    // Nothing when the file or its folder does not exist; throws what
    // openForReading throws.
    std::optional<UniqueFD> open(const std::filesystem::path& url);

private:
    const SystemEnv* env_;
    std::filesystem::path folder_;
    UniqueFD folderFD_;
};

}  // namespace auren
