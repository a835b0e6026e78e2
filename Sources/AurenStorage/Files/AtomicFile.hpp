#pragma once

#include <stdio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The crash-safe file layer every stored file goes through. Every operation
// works relative to folder descriptors opened one component at a time without
// following symbolic links, so neither a link nor a folder swapped meanwhile
// can redirect it (FolderChain.hpp). Messages name a file by its last path
// component only. Checked reading and verified removal are in
// AtomicFileReading.hpp, the removal of whole folders in TreeRemoval.hpp.
//
// Writing: a whole file is replaced by a hidden temporary file (".<UUID>.tmp")
// in the same folder that is flushed, renamed over the target, and the folder
// flushed; a file that must not exist yet is published with an exclusive
// rename; journals are appended and cut back to their old length when an
// append fails. Data files get exactly the caller's permission bits (0600 for
// data, 0400 for exports) and folders exactly 0700, whatever the umask.
//
// Every call makes its system calls through the file steps of the `env` it is
// given, and reads the test seams that environment carries (FileSteps::hooks;
// AtomicFileHooks.hpp): the caller's, which it must hand on (there is no
// default to the host's).
namespace AtomicFile {

// The storage layer's logger (category "storage").
const Log& log();

// Replaces the file at `url` with `data`.
void write(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, const SystemEnv& env);

// Creates the file at `url` with `data`; an existing entry of that name is
// never replaced ("<name> already exists and is never replaced.").
void create(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions,
            const SystemEnv& env);

// Replaces the file at `url` with `value` as pretty-printed JSON (sorted keys,
// "/" unescaped, ISO 8601 dates). An encoding error passes through and
// nothing is written. A record converts to the value where AurenJSON.hpp is
// included.
void writeJSON(const nlohmann::json& value, const std::filesystem::path& url, std::uint16_t permissions,
               const SystemEnv& env);

// Publishes a file whose content `body` writes itself through the descriptor
// of the temporary file (open for reading and writing, owned by this layer).
// `exclusive` publishes as `create` does, otherwise as `write`.
void writeStream(const std::filesystem::path& url, std::uint16_t permissions, bool exclusive,
                 const std::function<void(int fd)>& body, const SystemEnv& env);

// Creates a new empty file with mode 0600 whose folder entry is durable, and
// returns its descriptor, open for reading and writing. Without
// `durableEntry` the folder is not flushed here: the caller flushes it
// (syncDirectory) before anything relies on the file being there.
UniqueFD createForWriting(const std::filesystem::path& url, bool durableEntry, const SystemEnv& env);

// Removes the entry `name` of the open folder `folder`, found at `url`
// (unlinkat with `flags`: 0 for a file, AT_REMOVEDIR for an empty folder),
// through the same step as every removal of this layer. 0, or the error
// number (ENOENT when the entry was already gone).
int removeEntry(int folder, const std::string& name, int flags, const std::filesystem::path& url,
                const SystemEnv& env);

// Removes the temporary files (".<UUID>.tmp") that replacing writes killed
// midway left directly in `folder`, then flushes the folder; returns how many
// went. Call it only where no write into the folder can be under way (under
// the lock every writer of the folder takes). A missing folder holds none.
std::int64_t removeTemporaryFiles(const std::filesystem::path& folder, const SystemEnv& env);

// Removes the temporary files (".<UUID>.tmp") directly in `folder` last
// modified before `olderThan`, then flushes the folder; returns how many went.
// For a folder whose files are written under locks of their own (the support
// folder's stores): a write under way keeps its temporary fresh, one killed
// midway leaves it to age. A missing folder holds none.
std::int64_t removeStaleTemporaryFiles(const std::filesystem::path& folder, Date olderThan, const SystemEnv& env);

// Removes the regular files directly in the open folder `folder` (found at
// `url`) whose names `isTemporary` accepts, then flushes the folder; returns
// how many went. Messages name the folder as `place`. The same conditions as
// above apply.
std::int64_t removeTemporaryFiles(int folder, const std::filesystem::path& url,
                                  const std::function<bool(std::string_view name)>& isTemporary,
                                  const std::string& place, const SystemEnv& env);

// Appends `data` to the journal at `url`, creating it with `permissions` when
// missing; with `sync` the file is flushed before returning. A failed append
// leaves the journal at its old length; a journal created by it is removed.
// Only a regular file with a single name is appended to (a FIFO, a device or
// a hard-linked file is refused as invalid input, without waiting); data
// after a last line without its line feed starts with one.
void append(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, bool sync,
            const SystemEnv& env);

// Cuts a regular file to `length` bytes and flushes it.
void truncate(const std::filesystem::path& url, std::int64_t length, const SystemEnv& env);

// Flushes a file to stable storage.
void sync(const std::filesystem::path& url, const SystemEnv& env);

// Flushes the data of the open file `fd` to stable storage (fdatasync: its
// bytes and its length, not its times), or throws "Cannot save <name>:
// <reason>.". For a file written in place while it grows, such as an open
// audio chunk.
void syncData(int fd, const std::string& name, const SystemEnv& env);

// Makes sure the folder at `url` exists, creating missing folders with mode
// 0700, each creation made durable. A session folder, whether on the way or
// `url` itself, is never made: when it is missing this is "The session folder
// holding <name> is missing.".
void ensurePrivateDirectory(const std::filesystem::path& url, const SystemEnv& env);

// The rename that never replaces, for a file system without one
// (renameat2 with RENAME_NOREPLACE refused): looks for `to` in `toFolder`
// first and renames `from` with `rename` (a caller's seam; null: the
// replacing rename of `env`) only when nothing is there. 0, or an error
// number: EEXIST also when `to` cannot be looked at. An entry made under
// `to` between the look and the rename can still be replaced, so where
// others write into `toFolder` the caller claims the name beforehand.
int renameWhereAbsent(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                      int (*rename)(int fromFolder, const char* from, int toFolder, const char* to),
                      const SystemEnv& env);

// Flushes the folder at `url`.
void syncDirectory(const std::filesystem::path& url, const SystemEnv& env);

// Flushes the open folder `fd` at `url`, or throws "Cannot save folder <name>: <reason>.".
void syncFolder(int fd, const std::filesystem::path& url, const SystemEnv& env);

}  // namespace AtomicFile

}  // namespace auren
