#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

// The lock that keeps two natural-voice helpers from writing one output file
// at once: an exclusive flock on a file in the lock folder named by the
// SHA-256 of the output's canonical path. The lock folder is
// "auren-output-locks" in the private temporary folder, a folder of this
// user with mode 0700; its lock files are regular files of this user (mode
// 0600 when made), never read, written or removed.
namespace auren::NaturalOutputLock {

// "auren-output-locks" in the private temporary folder (made when missing,
// through `env`).
std::filesystem::path folder(const SystemEnv& env);

// The lock file of `output` in `lockFolder`: 64 lower-case hexadecimal
// digits of the SHA-256 of the output's path (its parent folder with links
// resolved, then its name) and ".lock".
std::filesystem::path file(const std::filesystem::path& output, const std::filesystem::path& lockFolder);

struct AcquireRequest {
    std::filesystem::path output{};
    std::filesystem::path lockFolder{};
    // The pause between two tries for a busy lock.
    std::chrono::milliseconds interval{200};
    // Called once, when the lock is first found busy.
    std::function<void()> waiting{};
    // Ends the wait with CancellationError.
    std::stop_token stop{};
    // Its open, folder, flock steps and the user who must own the folder
    // and the lock file (effectiveUser).
    std::reference_wrapper<const SystemEnv> env;
};

// Makes the lock folder (and missing parents, mode 0700), opens the output's
// lock file and waits for its lock, with no time limit, retrying every
// `interval`. The descriptor holding the lock. Throws AurenError::io "Could
// not create <path>: <reason>" for a folder that cannot be made, "The lock
// folder <path> is not a private folder of this user." for a lock folder
// that is a link, not a folder, another user's or open to others, "The lock
// file <path> is not a regular file owned by this user." likewise for the
// file, "Could not open <path>: <reason>", "Could not lock <path>:
// <reason>", and CancellationError once `stop` is asked (the descriptor
// closed).
UniqueFD acquire(const AcquireRequest& request);

// Unlocks and closes a descriptor from acquire.
void release(UniqueFD lock, const SystemEnv& env) noexcept;

}  // namespace auren::NaturalOutputLock
