#pragma once

// The storage layer's own internals, for its .cpp files and the layer's
// tests: the injectable steps that every durable call goes through, and what
// the files of the file layer share.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::AtomicFile {

// ---- The injectable steps -----------------------------------------------------
// Every write, flush, rename, link, unlink and folder creation of the storage
// layer goes through one of these, so that a harness that binds a FaultPlan
// (AtomicFileHooks.hpp) sees each one and can fail it. A step is reached just
// before its system call, as "fsync <name>", "fsync <folder>/",
// "rename <name>", "unlink <name>" or "open <name>/", and a failing step
// fails as with EIO. Changes of a folder's entries and flushes are recorded in
// the plan once they happened. Writes are not steps: appends stop after the
// bytes Hooks::appendFailureAfterBytes allows.

// Records `step` in the bound fault plan and tells whether it must fail (errno is then EIO).
bool injectFault(const std::string& step, const SystemEnv& env);

// Writes all of `data` through `env`'s write step, or at most `failAfter`
// bytes and then fails ("Cannot write <name>: <reason>.", `name` the file's
// name as messages show it).
void writeAll(std::string_view data, int fd, std::optional<std::int64_t> failAfter, const SystemEnv& env,
              std::string_view name = "file");

// Flushes the open file `fd` (the step "fsync <name>"); false, errno set, when it failed.
bool flushFile(int fd, const std::string& name, const SystemEnv& env);

// Flushes the open folder `fd` at `url` (the step "fsync <folder>/"); false, errno set, when it failed.
bool fsyncFolder(int fd, const std::filesystem::path& url, const SystemEnv& env);

// Renames `from` in the open folder `fromFolder` to `to` in `toFolder` (the
// step "rename <subject>"). With `exclusive` an existing `to` is never
// replaced (exclusiveRename). 0, or an error number.
int renameEntry(int fromFolder, const std::string& from, const std::filesystem::path& fromURL, int toFolder,
                const std::string& to, const std::filesystem::path& toURL, bool exclusive,
                const std::string& subject, const SystemEnv& env);

// The rename that never replaces: renameat2(RENAME_NOREPLACE); where the file
// system has no such rename, link and unlink, or for a folder, which cannot
// be linked, renameWhereAbsent. 0, or an error number. Not a step itself:
// renameEntry is.
int exclusiveRename(int fromFolder, const std::string& from, int toFolder, const std::string& to, const SystemEnv& env);

// Whether renameat2 refused its flags (RENAME_NOREPLACE, RENAME_EXCHANGE) as
// something this file system does not do.
bool renameFlagsUnsupported(int error) noexcept;

// Removes the entry `name` of the open `folder` (the step "unlink <name>";
// `flags` as unlinkat's). The removal is logged as a change of `loggedIn`
// unless that is null. False, errno set, when it failed.
bool unlinkEntry(int folder, const std::string& name, int flags, const std::filesystem::path* loggedIn,
                 const SystemEnv& env);

// Makes the folder `name` in the open folder `parent` at `parentURL` with
// `mode` (the file-creation mask applies) and opens it (the step
// "open <name>/"); a folder made but not opened is taken away again. The new
// folder, or nothing with errno set; `made` then tells whether the folder had
// been made (EEXIST without it: the name was taken); it may be null.
std::optional<UniqueFD> makeFolder(const std::string& name, int parent, const std::filesystem::path& parentURL,
                                   mode_t mode, bool* made, const SystemEnv& env);

// ---- Shared by the file layer ---------------------------------------------------

// Writes a hidden temporary file (".<UUID>.tmp") for the file `name` in the
// open folder `dirfd`: created exclusively with exactly `permissions`
// (readable too with `readWrite`), filled by `body`, flushed and closed.
// Returns its name; on any failure it is removed again and the error
// ("Cannot create a temporary file for <name>: ...", "Cannot set
// permissions of <name>: ...", the body's, "Cannot save <name>: ...") thrown.
std::string writeTemporaryFile(int dirfd, const std::string& name, std::uint16_t permissions, bool readWrite,
                               const std::function<void(int fd)>& body, const SystemEnv& env);

// Refuses an empty path with `message` (invalid input).
void requireFileURL(const std::filesystem::path& url, const char* message);

// Renames the temporary file `temp` over `name` in the open folder `dirfd`
// (`folder` its path) without flushing the folder; on failure the temporary
// file is removed and "Cannot publish <name>: ..." thrown.
void replaceWithTemporary(int dirfd, const std::string& temp, const std::string& name,
                          const std::filesystem::path& folder, const SystemEnv& env);

// Publishes the flushed temporary file `temp` as `name` in the open folder
// `dirfd` (`folder` its path) and flushes the folder: the end of every
// replacing write, or with `exclusive` of every creating one (an existing
// entry is never replaced, and a created file whose folder flush fails is
// taken away again). On failure the temporary file is gone and the error
// of AtomicFile::write or AtomicFile::create thrown.
void publishTemporary(int dirfd, const std::string& temp, const std::string& name,
                      const std::filesystem::path& folder, bool exclusive, const SystemEnv& env);

// The error for a folder that cannot be opened.
AurenError folderOpenError(const std::string& name, int errorNumber);

}  // namespace auren::AtomicFile
