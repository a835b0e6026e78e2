#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/ErasedCall.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

// The blocking locks of the user-wide files (corrections, word list,
// pronunciations, dictation history, settings): an exclusive flock on an
// empty lock file that is never removed. Waiting has no time-out; every lock
// opens its own descriptor, so two callers in one process exclude each other
// as two processes do, and the lock is not re-entrant. The lock is taken and
// given back through the lock step of the environment the caller passes.
// Errors name the caller's `subject`: "Cannot open the <subject> lock:
// <reason>." and "Cannot lock the <subject>: <reason>.".
namespace auren::FileLock {

// Opens the folder at `folder`, creating missing folders with the default
// permissions, but never a missing session folder ("<ID>.auren") or anything
// inside one: a late write for a meeting that was moved away must not bring
// its folder back. Links in the path are followed. Folders are made through
// the file steps of `env`. Nothing (errno set) on failure.
std::optional<UniqueFD> openCreatingFolders(const std::filesystem::path& folder, const SystemEnv& env);

// Refuses a folder the user `env` writes as does not own (root on another
// user's support folder): whatever such a writer made there would be out of
// its user's reach. AurenError::permissionDenied "The <subject> folder belongs
// to another user (uid N); run the command as that user, so that its files
// stay theirs.".
void requireOwnFolder(int folder, const std::string& subject, const SystemEnv& env);
// The same for the folder at `folder`, links followed; a folder that cannot
// be opened is left to the steps that use it.
void requireOwnFolder(const std::filesystem::path& folder, const std::string& subject, const SystemEnv& env);

// Opens (creating with mode 0600 under the umask, never through a symbolic
// link, closed on exec) the lock file `name` in the open `folder` and waits
// for its exclusive lock, going on waiting when a signal interrupts. The
// folder must be the user's own (requireOwnFolder).
UniqueFD lockExclusively(int folder, const std::string& name, const std::string& subject,
                         const SystemEnv& env);

// Releases the lock and closes the descriptor; a failed unlock is only
// logged, and the lock still ends with the close.
void unlock(UniqueFD fd, const SystemEnv& env) noexcept;

// A lock held until this goes away, given back through the lock step of `env`.
class Held {
public:
    explicit Held(UniqueFD fd, const SystemEnv& env) noexcept
        : fd_(std::move(fd)), env_(&env) {}
    Held(Held&&) noexcept = default;
    Held& operator=(Held&&) = delete;
    ~Held() { unlock(std::move(fd_), *env_); }

private:
    UniqueFD fd_;
    const SystemEnv* env_;
};

// Creates `folder` (0700) when missing, as AtomicFile::ensurePrivateDirectory
// does (so never a missing session folder, nor `folder` when it is one: that
// is "The session folder holding <name> is missing."), opens it through the
// same link-refusing chain as the files in it and takes the lock `name`
// there. A folder gone before it could be opened is "Cannot open the
// <subject> lock: No such file or directory.".
Held lockInPrivateFolder(const std::filesystem::path& folder, const std::string& name, const std::string& subject,
                         const SystemEnv& env);

// Runs `body` while holding the lock of the file at `url`: the lock file is
// named after the guarded file, in the same folder ("corrections.json" is
// guarded by "corrections.json.lock").
void runLocked(const std::filesystem::path& url, const std::function<void()>& body,
               const SystemEnv& env);

// Runs `body` while holding the lock file of the file at `url`, creating its
// folder when missing (see openCreatingFolders), and returns its result.
// Errors: "Cannot open the corrections lock: <reason>." (also for a folder
// that cannot be made or a symbolic link at the lock file's name), "Cannot
// lock the corrections: <reason>.". Locks through the lock step of `env`.
template <class Body>
auto withFileLock(const std::filesystem::path& url, const SystemEnv& env, Body&& body)
    -> std::invoke_result_t<Body&> {
    return callErased([&](const auto& erased) { runLocked(url, erased, env); }, body);
}

}  // namespace auren::FileLock
