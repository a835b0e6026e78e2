#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "AurenStorage/UniqueFD.hpp"

// The blocking lock of a user-wide file: an exclusive flock on a lock file
// named after the guarded file, in the same folder ("corrections.json" is
// guarded by "corrections.json.lock"). Waiting has no time-out; every lock
// opens its own descriptor, so two callers in one process exclude each other
// as two processes do, and the lock is not re-entrant.
namespace auren::FileLock {

// Opens the folder at `folder`, creating missing folders with the default
// permissions, but never a missing session folder ("<ID>.auren") or anything
// inside one: a late write for a meeting that was moved away must not bring
// its folder back. Links in the path are followed. Nothing (errno set) on failure.
std::optional<UniqueFD> openCreatingFolders(const std::filesystem::path& folder);

// Opens (creating with mode 0600, never through a symbolic link) the lock
// file `name` in the open `folder` and waits for its exclusive lock. Errors
// name `subject`: "Cannot open the <subject> lock: <reason>." and "Cannot
// lock the <subject>: <reason>.".
UniqueFD lockExclusively(int folder, const std::string& name, const std::string& subject);

// Releases the lock and closes the descriptor.
void unlock(UniqueFD fd) noexcept;

// Runs `body` while holding the lock of the file at `url`.
void runLocked(const std::filesystem::path& url, const std::function<void()>& body);

// Runs `body` while holding the lock file of the file at `url`, creating its
// folder when missing (see openCreatingFolders), and returns its result.
// Errors: "Cannot open the corrections lock: <reason>." (also for a folder
// that cannot be made or a symbolic link at the lock file's name), "Cannot
// lock the corrections: <reason>.".
template <class Body>
auto withFileLock(const std::filesystem::path& url, Body&& body) -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    if constexpr (std::is_void_v<Result>) {
        runLocked(url, [&] { body(); });
    } else {
        std::optional<Result> result;
        runLocked(url, [&] { result.emplace(body()); });
        return std::move(*result);
    }
}

}  // namespace auren::FileLock
