#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

// Playing a rendered file aloud under one per-user lock, so that two
// playbacks never talk over each other: a later playback waits for the
// earlier one, up to the wait its caller chooses, and is skipped when that
// runs out. The lock is an exclusive flock on "auren-playback-<uid>.lock" in
// the user's private temporary folder, a regular file of this user (mode
// 0600 when made) that is never written, read or removed; it is held from
// the moment it is taken until the sound has stopped, on every path.
namespace auren::SpeechPlayback {

// The pause between two tries for a busy lock.
inline constexpr auto lockRetryInterval = std::chrono::milliseconds(50);

struct LockRequest {
    // Seconds to wait for a busy lock: finite and not negative; 0 tries once.
    double maxWait = 0;
    // The folder of the lock file; empty: the private temporary folder.
    std::filesystem::path folder{};
    // Ends the wait with CancellationError.
    std::stop_token stop{};
    // Its open, flock and boot-clock steps and the user who must own the
    // lock file (effectiveUser).
    std::reference_wrapper<const SystemEnv> env;
};

// "auren-playback-<uid>.lock" in `folder`.
std::filesystem::path lockFile(const std::filesystem::path& folder, uid_t user);

// Takes the lock, retrying a busy one every 50 ms until `maxWait` seconds
// (boot clock, from before the first try) have passed; a lock got only on
// a try after the wait ran out is given back. The open descriptor holding
// the lock, or nothing when the wait ran out. Throws AurenError::invalidInput
// "Playback maxWait must be finite and nonnegative." before anything is
// opened; AurenError::io "Playback lock is not a regular file owned by this
// user." for a symbolic link, a folder, a pipe or another user's file at the
// lock's path (never waited on), "Could not open playback lock: <reason>"
// and "Could not acquire playback lock: <reason>" for other failures; and
// CancellationError once `stop` is asked.
std::optional<UniqueFD> acquirePlaybackLock(const LockRequest& request);

// Unlocks and closes a descriptor from acquirePlaybackLock.
void releasePlaybackLock(UniqueFD lock, const SystemEnv& env) noexcept;

// What plays the file; the host's is a PulseFilePlayer. Throws as that does.
struct Player {
    virtual ~Player() = default;
    virtual void start() = 0;
    // The frames played.
    virtual std::int64_t playToEnd(const std::stop_token& stop) = 0;
};

struct PlayRequest {
    std::filesystem::path file{};
    LockRequest lock;
    // Opens the player on the file; empty: the sound server's.
    std::function<std::unique_ptr<Player>(const std::filesystem::path&)> openPlayer{};
    // Told the frames the sound server read once the file has played.
    std::function<void(std::int64_t frames)> played{};
};

// Plays `file` to its end holding the lock. True when it played; false when
// it was skipped because another playback held the lock past `maxWait`.
// Throws AurenError::invalidInput "Speech playback file does not exist:
// <path>" first, then acquirePlaybackLock's errors, the player's errors
// unchanged (the audio file's when it cannot be read), AurenError::unavailable
// "Audio playback could not start." without a sound server, and
// CancellationError once `lock.stop` is asked; the lock is given back on
// every path after it was taken.
bool play(const PlayRequest& request);

}  // namespace auren::SpeechPlayback
