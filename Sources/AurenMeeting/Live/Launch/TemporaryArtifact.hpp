#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The name of a file a command's output goes to: "auren-command-<UUID>.<kind>"
// in a folder (the app's temporary folder). Making one only chooses the
// name; the spawner creates the file. Files left by a crash carry the prefix,
// by which stale ones are found and removed.
struct TemporaryArtifact {
    static constexpr std::string_view prefix = "auren-command-";

    std::filesystem::path url;

    // A new artifact of `kind` (a short extension: "out", "err") in `folder`.
    TemporaryArtifact(const std::string& kind, const std::filesystem::path& folder);

    // Removes the file when it is a regular file, through the file steps of
    // `env`; failures are ignored.
    void remove(const SystemEnv& env) const;

    bool operator==(const TemporaryArtifact& other) const { return url == other.url; }
};

}  // namespace auren
