#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Files/SessionFolderPin.hpp"

namespace auren::AtomicFile {

// Folder chains: every folder is opened one component at a time relative to
// its parent, never following a symbolic link; missing folders are made with
// mode 0700 and their creation made durable in the parent. Paths are taken
// apart here the one way the whole storage layer uses.

// The components of the standardized absolute path, the first being "/":
// empty components and "." are dropped, ".." is kept (and refused later). A
// relative path is taken relative to the current folder.
std::vector<std::string> canonicalComponents(const std::filesystem::path& url);
// The path those components spell.
std::string canonicalPath(const std::filesystem::path& url);
std::filesystem::path pathFromComponents(const std::vector<std::string>& components, std::size_t count);

// The last component of a path as messages show it ("/" for the root).
std::string displayName(const std::filesystem::path& url);

// A component longer than ".auren" that ends in ".auren".
bool isSessionFolderName(std::string_view name) noexcept;

// Opens the folder at `url` through a link-refusing chain; nothing when it
// does not exist (and was not created). With `create` only folders inside the
// innermost session folder are made, never that folder or one above it; with
// no session folder on the way, every missing folder is.
std::optional<UniqueFD> openFolder(const std::filesystem::path& url, bool create,
                                   const SystemEnv& env);

// How openFolder walks a chain down from an open folder.
struct FolderWalk {
    // Whether a missing component at index `creatableFrom` or later is made.
    bool create = false;
    std::size_t creatableFrom = 0;
    // Whether each creation is made durable in its parent.
    bool syncParents = true;
    // Whose file steps and test seams the walk uses (no default: the
    // caller's).
    std::reference_wrapper<const SystemEnv> env;
};

// Walks `components` down from the open folder `base` (which stays the
// caller's) as `walk` says.
std::optional<UniqueFD> openFolder(const std::vector<std::string>& components, int base,
                                   const std::filesystem::path& baseURL, const FolderWalk& walk);

struct OpenParent {
    UniqueFD fd;
    std::string name;                // the file's last component
    std::filesystem::path folder;    // the parent folder's canonical path
};

// The parent folder of a file path, opened through a chain, with the file's
// name; nothing when the parent does not exist.
std::optional<OpenParent> openParentIfPresent(const std::filesystem::path& url,
                                              const SystemEnv& env);
// The same; a missing parent is an error.
OpenParent openParent(const std::filesystem::path& url, const SystemEnv& env);

// The file-type bits (S_IFMT) of the entry at `url`, not following a link;
// nothing when the parent or the entry does not exist.
std::optional<std::uint16_t> entryType(const std::filesystem::path& url, const SystemEnv& env);

// The same, never throwing: nothing also when the entry cannot be looked at.
std::optional<std::uint16_t> entryTypeIfKnown(const std::filesystem::path& url,
                                              const SystemEnv& env) noexcept;

// Whether the entry at `url` is a folder, not following a link; false when it
// is missing or cannot be looked at.
bool isFolder(const std::filesystem::path& url, const SystemEnv& env) noexcept;

struct FolderEntry {
    std::string name;
    std::uint16_t type = 0;

    bool operator==(const FolderEntry&) const = default;
};

// The entries of a folder with their types, in the order the system lists
// them; nothing when the folder does not exist.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& url,
                                                   const SystemEnv& env);

// The names of the entries of an open folder (which stays open) as raw bytes,
// in the order the system lists them, without "." and "..". Throws
// "Cannot list <name>: <reason>.".
std::vector<std::string> entries(int folder, const std::string& name);

// The identity of the entry `name` in the open `folder`, not following a
// link; nothing when it does not exist.
std::optional<FileIdentity> identity(const std::string& name, int folder);

// Whether the open file `fd` is still the entry at `url`, reached as every
// path is (no link followed): false when the entry or a folder on its way is
// gone or replaced, or cannot be looked at (a folder that can no longer be
// searched).
bool isStillAt(int fd, const std::filesystem::path& url, const SystemEnv& env) noexcept;

// Pins the open session folder `fd` found at `url`: while pinned, every path
// into it is opened through a duplicate of `fd`, even if the path no longer
// leads to that folder. `fd` stays the caller's.
SessionFolderPin pinSessionFolder(int fd, const std::filesystem::path& url);

}  // namespace auren::AtomicFile
