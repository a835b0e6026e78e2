#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// A regular file reached below an open folder one component at a time:
// every folder on the way is opened without following a symbolic link (and,
// when asked, made with mode 0700, each creation flushed in its parent), the
// file itself too, so neither a link nor a ".." in the path can lead a
// write outside the folder.
struct BeneathFolder {
    UniqueFD folder;                // the folder holding the file
    std::filesystem::path folderURL;
    std::string name;               // the file's name in `folder`
    UniqueFD file;                  // open for reading, and for writing with `create`

    // Opens the file `relativePath` below the open folder `base` (found at
    // `baseURL`); with `create` missing folders and the file (0600) are made
    // and the file is opened for reading and writing. Nothing when the file
    // or a folder on the way is missing and `create` is off. A path with an
    // empty, "." or ".." component, a link or a non-folder on the way, a
    // link or anything but a regular file at the end: AurenError (nothing is
    // created past the refused component). The folders are walked, and the
    // file opened, through the file steps of `env`.
    static std::optional<BeneathFolder> open(int base, const std::filesystem::path& baseURL,
                                             std::string_view relativePath, bool create, const SystemEnv& env);

    // The same below the folder at `folderURL`, opened through the storage
    // layer's link-refusing chain.
    static std::optional<BeneathFolder> open(const std::filesystem::path& folderURL, std::string_view relativePath,
                                             bool create, const SystemEnv& env);
};

}  // namespace auren
