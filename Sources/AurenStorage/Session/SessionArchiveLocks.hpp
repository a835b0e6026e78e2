#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionFolderIdentity.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SpeakerLockBusy.hpp"

namespace auren {

// A session's speaker lock, with or without the check that the session path
// still names the folder it named, and its processing lease. Also reachable
// as SessionArchive::<name>.
struct SessionArchiveLocks {
    // Runs `body` while holding the session's ".speakers.lock", locking
    // through the lock step of `env`; a lock busy until `timeout` is "Speaker
    // labels are being saved by another Murmel window or command; try
    // again.".
    template <class Body>
    static auto withSpeakerLock(const std::filesystem::path& session, std::chrono::nanoseconds timeout,
                                const SystemEnv& env, Body&& body) -> std::invoke_result_t<Body> {
        UniqueFD lock = takeSpeakerLock(session, timeout, env);
        struct Unlock {
            UniqueFD& fd;
            const SystemEnv& env;
            ~Unlock() { SessionLockFile::unlockAndClose(std::move(fd), env); }
        } unlock{lock, env};
        return std::forward<Body>(body)();
    }

    using SpeakerLockBusy = auren::SpeakerLockBusy;
    // Runs `body` on the calling thread under the session's ".speakers.lock",
    // only while `session` still names the folder `identity` recorded: it is
    // checked before the lock is taken and again once it is held, locking
    // through the lock step of `env`. A lock busy until `timeout` throws
    // SpeakerLockBusy.
    template <class Body>
    static auto withVerifiedSpeakerLockAsync(const std::filesystem::path& session,
                                             const SessionFolderIdentity& identity, std::chrono::nanoseconds timeout,
                                             const SystemEnv& env, Body&& body) -> std::invoke_result_t<Body> {
        VerifiedSpeakerLock held = takeVerifiedSpeakerLock(session, identity, timeout, env);
        struct Unlock {
            VerifiedSpeakerLock& held;
            const SystemEnv& env;
            ~Unlock() { SessionLockFile::unlockAndClose(std::move(held.lock), env); }
        } unlock{held, env};
        return std::forward<Body>(body)();
    }

    // The session's ".processing.lock", waited for `retry` through the lock
    // step of `env`, its folder reached through `env`'s file steps.
    static std::shared_ptr<ProcessingLease> acquireProcessingLease(const std::filesystem::path& session,
                                                                   std::chrono::nanoseconds retry,
                                                                   const SystemEnv& env);
    // The same on a session folder the caller holds open (and keeps).
    static std::shared_ptr<ProcessingLease> acquireProcessingLease(int folder, const std::filesystem::path& session,
                                                                   std::chrono::nanoseconds retry,
                                                                   const SystemEnv& env);
    // Takes over a lease descriptor inherited from the parent process, after
    // checking that it is this session's held ".processing.lock": locking it
    // again through the lock step of `env` must succeed at once. A descriptor
    // of another file, or one whose lock is not the parent's, is "The
    // inherited lock is not this session's processing lease.".
    static std::shared_ptr<ProcessingLease> adoptProcessingLease(const std::filesystem::path& session,
                                                                 int descriptor,
                                                                 const SystemEnv& env);
    static bool isProcessing(const std::filesystem::path& session, const SystemEnv& env);

private:
    struct VerifiedSpeakerLock {
        UniqueFD lock;
        UniqueFD folder;  // the session folder the lock was taken in, open until the lock is released
    };
    static VerifiedSpeakerLock takeVerifiedSpeakerLock(const std::filesystem::path& session,
                                                       const SessionFolderIdentity& identity,
                                                       std::chrono::nanoseconds timeout, const SystemEnv& env);
    static UniqueFD takeSpeakerLock(const std::filesystem::path& session, std::chrono::nanoseconds timeout,
                                    const SystemEnv& env);
};

}  // namespace auren
