#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The lock files of a session folder (".writer.lock", ".processing.lock",
// ".speakers.lock") and of the people store. Each is an empty regular file
// whose exclusive flock carries the meaning; the lock goes away with the last
// descriptor of its open file, so a crashed holder never leaves it locked.
// Locks are tried without blocking (the lock step of the caller's
// environment) and polled at most every 20 ms until the caller's time-out. No lock is re-entrant: every acquisition opens its own
// file, so two callers in one process exclude each other too.
namespace SessionLockFile {

inline constexpr std::chrono::milliseconds pollInterval{20};

// The lock files of a session folder by name.
inline constexpr const char* writerLock = ".writer.lock";
inline constexpr const char* processingLock = ".processing.lock";

// Opens the session folder through a link-refusing folder chain. A folder
// that is missing, a link or no folder is "The session folder is missing or
// is not a regular folder."; input/output errors pass through.
UniqueFD openSessionFolder(const std::filesystem::path& url, const SystemEnv& env);

// The session-folder test: the folder opens and holds a regular
// manifest.json (not a link); otherwise "<name> is not a Murmel session folder.".
void requireSession(const std::filesystem::path& url, const SystemEnv& env);
// The same test on a folder already open; messages name `session`'s last component.
void requireSession(int folder, const std::filesystem::path& session);

// The folder a lock belongs to, which its messages name.
enum class LockedFolder { session, people };

// Opens (creating with mode 0600 if needed) the lock file `name` in the open
// `folder` and locks it exclusively, polling until `timeout` has passed on
// the continuous clock; nothing when the lock stayed busy. A zero or negative
// time-out makes exactly one attempt. A folder whose owner is not the
// effective user of `env` is refused before anything is made in it
// (requireOwnFolder).
std::optional<UniqueFD> acquire(const std::string& name, int folder, std::chrono::nanoseconds timeout,
                                const SystemEnv& env,
                                LockedFolder locked = LockedFolder::session);

// Refuses the open `folder` when its owner is not the effective user of
// `env` (root on another user's meeting): whatever such a writer replaced
// would become its files, and the owner could no longer open them. "This
// meeting belongs to another user (uid N); run the command as that user, so
// that its files stay theirs."; for the people store "The people store
// belongs to another user ...".
void requireOwnFolder(int folder, const SystemEnv& env, LockedFolder locked = LockedFolder::session);

// Unlocks (through the lock step of `env`) and closes; a failed unlock is
// only logged, and the lock still ends with the close.
void unlockAndClose(int fd, const SystemEnv& env) noexcept;
inline void unlockAndClose(UniqueFD fd, const SystemEnv& env) noexcept {
    unlockAndClose(fd.release(), env);
}

// Whether another open file holds the lock `name` of the session (every
// holder's lock is exclusive). A missing lock file is not held, and the probe
// creates nothing; probes beside each other never see each other.
bool isHeld(const std::string& name, const std::filesystem::path& session, const SystemEnv& env);
// The same on a session folder already open (which stays the caller's).
bool isHeld(const std::string& name, int folder, const SystemEnv& env);

}  // namespace SessionLockFile

}  // namespace auren
