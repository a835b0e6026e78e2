#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

struct SystemEnv;

// The one-copy lock of the app: an exclusive `flock` on
// "$XDG_RUNTIME_DIR/Auren/app.lock" (an absolute XDG_RUNTIME_DIR only), else
// "~/.local/state/Auren/app.lock" (the user's state folder). The lock file is
// opened close-on-exec, so a child the app starts never holds it after the
// app has gone; the lock ends when the holder is released or the process
// exits.
class InstanceLock {
public:
    static std::filesystem::path path(const Environment& environment);

    // The lock when no other process holds it; absent when one does. Throws
    // AurenError when the lock file cannot be made or opened.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& file, const SystemEnv& env);

    InstanceLock(InstanceLock&&) noexcept;
    InstanceLock& operator=(InstanceLock&&) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    int descriptor() const noexcept { return fd_; }

private:
    explicit InstanceLock(int fd) noexcept : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace auren
