#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"
#include "AurenStorage/Session/SessionFolderPin.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The crash-safe file layer every stored file goes through. Every operation
// works relative to folder descriptors opened one component at a time without
// following symbolic links, so neither a link nor a folder swapped meanwhile
// can redirect it. Messages name a file by its last path component only.
//
// Writing: a whole file is replaced by a hidden temporary file (".<UUID>.tmp")
// in the same folder that is flushed, renamed over the target, and the folder
// flushed; a file that must not exist yet is published with an exclusive
// rename; journals are appended and cut back to their old length when an
// append fails. Data files get exactly the caller's permission bits (0600 for
// data, 0400 for exports) and folders exactly 0700, whatever the umask.
namespace AtomicFile {

// The storage layer's logger (category "storage").
const Log& log();

// The last component of a path as messages show it ("/" for the root).
std::string displayName(const std::filesystem::path& url);

// ---- Durable writing --------------------------------------------------------

// Replaces the file at `url` with `data`.
void write(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions);

// Creates the file at `url` with `data`; an existing entry of that name is
// never replaced ("<name> already exists and is never replaced.").
void create(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions);

// Replaces the file at `url` with `value` as pretty-printed JSON (sorted keys,
// "/" unescaped, ISO 8601 dates). An encoding error passes through and
// nothing is written.
template <class T>
void writeJSON(const T& value, const std::filesystem::path& url, std::uint16_t permissions) {
    write(AurenJSON::encode(value, true), url, permissions);
}

// Publishes a file whose content `body` writes itself through the descriptor
// of the temporary file (open for reading and writing, owned by this layer).
// `exclusive` publishes as `create` does, otherwise as `write`.
void writeStream(const std::filesystem::path& url, std::uint16_t permissions, bool exclusive,
                 const std::function<void(int fd)>& body);

// Creates a new empty file with mode 0600 whose folder entry is durable, and
// returns its descriptor, open for reading and writing.
UniqueFD createForWriting(const std::filesystem::path& url);

// Appends `data` to the journal at `url`, creating it with `permissions` when
// missing; with `sync` the file is flushed before returning. A failed append
// leaves the journal at its old length; a journal created by it is removed.
void append(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, bool sync);

// Cuts a regular file to `length` bytes and flushes it.
void truncate(const std::filesystem::path& url, std::int64_t length);

// Flushes a file to stable storage.
void sync(const std::filesystem::path& url);

// Makes sure the folder at `url` exists, creating missing folders with mode
// 0700, each creation made durable.
void ensurePrivateDirectory(const std::filesystem::path& url);

// Flushes the folder at `url`.
void syncDirectory(const std::filesystem::path& url);

// ---- Folder chains, identity ------------------------------------------------

// The components of the standardized absolute path, the first being "/":
// empty components and "." are dropped, ".." is kept (and refused later). A
// relative path is taken relative to the current folder.
std::vector<std::string> canonicalComponents(const std::filesystem::path& url);
// The path those components spell.
std::string canonicalPath(const std::filesystem::path& url);
std::filesystem::path pathFromComponents(const std::vector<std::string>& components, std::size_t count);

// A component longer than ".auren" that ends in ".auren".
bool isSessionFolderName(std::string_view name) noexcept;

// Opens the folder at `url` through a link-refusing chain; nothing when it
// does not exist (and was not created).
std::optional<UniqueFD> openFolder(const std::filesystem::path& url, bool create);

// Walks `components` down from the open folder `base` (which stays the
// caller's). A missing component at index `creatableFrom` or later is created
// when `create`; `syncParents` makes each creation durable in its parent.
std::optional<UniqueFD> openFolder(const std::vector<std::string>& components, int base,
                                   const std::filesystem::path& baseURL, bool create, std::size_t creatableFrom,
                                   bool syncParents);

struct OpenParent {
    UniqueFD fd;
    std::string name;                // the file's last component
    std::filesystem::path folder;    // the parent folder's canonical path
};

// The parent folder of a file path, opened through a chain, with the file's
// name; nothing when the parent does not exist.
std::optional<OpenParent> openParentIfPresent(const std::filesystem::path& url);
// The same; a missing parent is an error.
OpenParent openParent(const std::filesystem::path& url);

// The file-type bits (S_IFMT) of the entry at `url`, not following a link;
// nothing when the parent or the entry does not exist.
std::optional<std::uint16_t> entryType(const std::filesystem::path& url);

struct FolderEntry {
    std::string name;
    std::uint16_t type = 0;

    bool operator==(const FolderEntry&) const = default;
};

// The entries of a folder with their types, in the order the system lists
// them; nothing when the folder does not exist.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& url);

// The identity of the entry `name` in the open `folder`, not following a
// link; nothing when it does not exist.
std::optional<FileIdentity> identity(const std::string& name, int folder);

// Pins the open session folder `fd` found at `url`: while pinned, every path
// into it is opened through a duplicate of `fd`, even if the path no longer
// leads to that folder. `fd` stays the caller's.
SessionFolderPin pinSessionFolder(int fd, const std::filesystem::path& url);

// ---- Checked reading and verified removal ----------------------------------

// A stranded removal folder is one last modified longer ago than this (seconds).
inline constexpr double strandedRemovalGrace = 300;

// The bytes of the regular file at `url`, reached without following a link,
// if it holds at most `maxBytes` bytes; nothing when it or its parent folder
// does not exist.
std::optional<std::string> readIfPresent(const std::filesystem::path& url, std::int64_t maxBytes);

// The phrase that says where a decoding fault lies: "chunks.2: expected a
// string", "id: missing", "top level: ...".
std::string describe(const JSONDecodingError& error);

// Decodes `T` from `data`; a failure is "<name> is damaged or was not written
// by Murmel (<phrase>)." (or without the phrase for a fault other than the
// shape of the JSON).
template <class T>
T decode(std::string_view data, const std::string& name) {
    try {
        return AurenJSON::decode<T>(data);
    } catch (const JSONDecodingError& error) {
        throw AurenError::invalidInput(name + " is damaged or was not written by Murmel (" + describe(error) + ").");
    } catch (const std::exception&) {
        throw AurenError::invalidInput(name + " is damaged or was not written by Murmel.");
    }
}

// Reads and decodes the file at `url`; a missing file is "<name> does not exist.".
template <class T>
T readJSON(const std::filesystem::path& url, std::int64_t maxBytes) {
    auto bytes = readIfPresent(url, maxBytes);
    if (!bytes) throw AurenError::invalidInput(displayName(url) + " does not exist.");
    return decode<T>(*bytes, displayName(url));
}

// An open descriptor on the regular file at `url` (read from its start);
// nothing when it or its parent does not exist.
std::optional<UniqueFD> openForReading(const std::filesystem::path& url);

// Reads the file like readIfPresent, then removes it by verified removal,
// whether or not the read succeeded.
std::optional<std::string> readAndRemove(const std::filesystem::path& url, std::int64_t maxBytes);

// Reads the file like readIfPresent and hands its bytes to `accept`; only
// when that returns is the file removed, by verified removal of the very file
// read. A file that cannot be read, is too large, or whose bytes `accept`
// refuses by throwing stays in place.
std::optional<std::string> readAcceptAndRemove(const std::filesystem::path& url, std::int64_t maxBytes,
                                               const std::function<void(const std::string&)>& accept);

// Removes the regular file at `url` if `predicate` agrees with its status:
// the entry is moved into a private folder beside it, checked to be the very
// file looked at, and only then unlinked. True only when this call removed
// it. Never throws; failures are logged.
bool removeRegularFile(const std::filesystem::path& url,
                       const std::function<bool(const struct stat&)>& predicate = nullptr);

// Finishes or clears the removal folders directly inside `folder` that were
// left by an interrupted removal and last changed before `cutoff`. Never throws.
void removeStrandedRemovalFolders(const std::filesystem::path& folder, Date cutoff);

// The name of a removal folder for the file with this identity.
std::string removalFolderName(const FileIdentity& identity);

// The verified removal of `name` in `dirfd`, expected to have `expected`'s identity.
bool removeIfSame(const std::string& name, int dirfd, const struct stat& expected,
                  const std::filesystem::path& folder);

// ---- Folder tree removal ------------------------------------------------------

// Removes the entry at `base` + `components` and everything below it, never
// following a link; false when it or a folder leading to it does not exist.
bool removeTree(const std::vector<std::string>& components, const std::filesystem::path& base);

// Empties the open `folder`, named `name` in the open `parent`, removing the
// entries named in `removingLast` last (in that order), then removes the
// folder if `name` still refers to it. True when the folder itself was removed.
bool removeOpenFolder(int folder, const std::string& name, int parent, const std::filesystem::path& parentURL,
                      const std::vector<std::string>& removingLast);

// Removes one entry of an open folder, recursing into folders; false when it
// was already gone.
bool removeEntry(const std::string& name, int dirfd);

// ---- Shared by the storage layer --------------------------------------------

// The names of the entries of an open folder (which stays open) as raw bytes,
// in the order the system lists them, without "." and "..". Throws
// "Cannot list <name>: <reason>.".
std::vector<std::string> entries(int folder, const std::string& name);

// Flushes the open folder `fd` at `url`, or throws "Cannot save folder <name>: <reason>.".
void syncFolder(int fd, const std::filesystem::path& url);
// The injectable flush itself; false (errno set) when it failed.
bool fsyncFolder(int fd, const std::filesystem::path& url);
// Records `step` in the bound fault plan and tells whether it must fail (errno is then EIO).
bool injectFault(const std::string& step);
// The error for a folder that cannot be opened.
AurenError folderOpenError(const std::string& name, int errorNumber);
// Writes all of `data`, or at most `failAfter` bytes and then fails.
void writeAll(std::string_view data, int fd, std::optional<std::int64_t> failAfter);
// Renames `temp` to `name` inside `dirfd` without replacing anything.
void renameExclusive(const std::string& temp, const std::string& name, int dirfd);
// Removes a file this layer just created after a later step failed; never throws.
void removeCreated(const std::string& name, int dirfd, const std::filesystem::path& folder);
// The rename that never replaces: renameat2(RENAME_NOREPLACE), or link and
// unlink where the file system has no such rename. 0, or an error number.
int exclusiveRename(int fromFolder, const std::string& from, int toFolder, const std::string& to);

}  // namespace AtomicFile

}  // namespace auren
