#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Opens the session folders of one listed root through the root's own
// descriptor: the same checks as a folder chain from the root (the name
// opened without following a link, a pinned folder reached through its pin)
// without opening the root again for each folder. A root with a session
// folder among its own components is walked as a chain walks it.
class SessionFolderOpener {
public:
    // `rootFD` is the open root at `root` and stays the caller's; the
    // chains it falls back on use the file steps of `env`.
    SessionFolderOpener(const std::filesystem::path& root, int rootFD, const SystemEnv& env);

    // The session folder `name` of the root, at `session` (the root's path
    // with `name`); nothing when it cannot be opened.
    std::optional<UniqueFD> open(const std::string& name, const std::filesystem::path& session);

    // Whether the folder `name` is reached straight through the root's
    // descriptor: the root has no session folder among its components and
    // the folder is not pinned.
    bool unpinned(const std::string& name);

    // The session folder at `session`, opened as a folder chain opens one;
    // nothing when it cannot be opened.
    static std::optional<UniqueFD> openByPath(const std::filesystem::path& session, const SystemEnv& env);

private:
    int rootFD_;
    const SystemEnv* env_;
    std::vector<std::string> components_;
    bool direct_ = false;
};

}  // namespace auren
