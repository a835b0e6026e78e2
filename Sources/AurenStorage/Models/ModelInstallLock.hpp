#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The install lock of one model: an exclusive advisory flock on a lock file
// of its own beside the model (mode 0600, created on first use), held from
// `acquire` until the object goes away (unlock, then close). Installs and
// removals of the model in every process exclude each other through it;
// status queries only probe it. A holder may delete the file as it lets go
// (`releaseRemoving`, after a failed install that left nothing behind): a
// process that locked the deleted file finds that its file is no longer the
// one at the path and locks the path's file anew. Every lock, try and unlock
// goes through the lock step of the environment the lock was taken or probed
// with.
class ModelInstallLock {
public:
    // The model's sentences for the two failures.
    struct Texts {
        std::string cannotOpen;  // the lock file cannot be opened (AurenError::io)
        std::string busy;        // still held after every attempt, or flock failed (AurenError::unavailable)
    };

    // The wait between attempts: true when the time passed, false when the
    // token was stopped first. Tests bind their own.
    using Sleep = std::function<bool(BootClock::duration, std::stop_token)>;

    static constexpr int attempts = 20;
    static constexpr auto pause = std::chrono::milliseconds(50);

    // How `acquire` waits for a busy lock: the pause, a token that ends the
    // wait, the number of tries and the environment whose lock step it takes.
    struct Waiting {
        Sleep sleep;
        std::stop_token token{};
        int tries = attempts;
        std::reference_wrapper<const SystemEnv> env;
    };

    // Opens `lockFile` for reading and writing (created 0600, never through
    // a symbolic link, closed on exec) and makes up to `attempts`
    // non-blocking exclusive attempts `pause` apart (`tries` of them; with 1
    // a held lock fails at once and `sleep` is never called). A stopped token
    // ends the wait with CancellationError. The lock step is `env`'s.
    static ModelInstallLock acquire(const std::filesystem::path& lockFile, const Texts& texts, const Sleep& sleep,
                                    const SystemEnv& env, std::stop_token token = {}, int tries = attempts);
    // The same, waiting as `waiting` says.
    static ModelInstallLock acquire(const std::filesystem::path& lockFile, const Texts& texts,
                                    const Waiting& waiting);

    // Whether another open file holds the lock: the file is opened read-only
    // (never through a link, never created, without waiting) and a shared
    // lock is tried without waiting and given back at once. Every failure
    // but "would block" reads as not held. The lock step is `env`'s.
    static bool isHeld(const std::filesystem::path& lockFile, const SystemEnv& env) noexcept;

    ModelInstallLock(ModelInstallLock&&) noexcept = default;
    ModelInstallLock& operator=(ModelInstallLock&&) = delete;
    ~ModelInstallLock() { release(); }

    void release() noexcept;
    // Deletes the lock file, when it is still this lock's, then releases.
    void releaseRemoving() noexcept;

private:
    ModelInstallLock(UniqueFD fd, std::filesystem::path path, const SystemEnv& env) noexcept
        : fd_(std::move(fd)), path_(std::move(path)), env_(&env) {}

    UniqueFD fd_;
    std::filesystem::path path_;
    const SystemEnv* env_;
};

}  // namespace auren
