#pragma once

#include <filesystem>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// An exclusive claim on one session for work that changes a finished session
// (post-processing, speaker labelling, recovery, maintenance): the flock on
// the session's ".processing.lock". It can be handed to a child process as an
// open descriptor and adopted there (SessionArchive::adoptProcessingLease).
//
// Shared between threads: uses may run concurrently, and a release while
// uses are in progress is deferred to the last use. Destroying the lease
// releases it.
class ProcessingLease {
public:
    // `unlocksOnRelease`: true for a lease this process acquired (releasing
    // unlocks, then closes); false for an adopted one (releasing only closes).
    // The lease checks its session folder and gives its lock back through
    // `env`, which must outlive it.
    ProcessingLease(std::filesystem::path session, FileIdentity folder, UniqueFD descriptor, bool unlocksOnRelease,
                    const SystemEnv& env);
    ~ProcessingLease();
    ProcessingLease(const ProcessingLease&) = delete;
    ProcessingLease& operator=(const ProcessingLease&) = delete;

    // The session folder the lease was taken for, and its identity then.
    const std::filesystem::path& session() const noexcept { return session_; }
    const FileIdentity& folder() const noexcept { return folder_; }

    // Brackets one use of the lease for the session at `session`, which must
    // still be the folder it was taken for. Every successful beginUse is
    // paired with exactly one endUse.
    void beginUse(const std::filesystem::path& session);
    void endUse() noexcept;

    // beginUse, the body, then endUse whether the body returned or threw.
    template <class Body>
    auto withUse(const std::filesystem::path& session, Body&& body) -> std::invoke_result_t<Body> {
        beginUse(session);
        struct End {
            ProcessingLease* lease;
            ~End() { lease->endUse(); }
        } end{this};
        return std::forward<Body>(body)();
    }

    // beginUse immediately followed by endUse.
    void verify(const std::filesystem::path& session);

    // Gives the lease to a child process. The body receives a close-on-exec
    // duplicate of the lease at a number of 10 or more, and is to start the
    // child with it mapped in explicitly (the launcher maps it to descriptor
    // 3 and passes --lease-fd). When the body returns, this process lets go
    // of the lease without unlocking it, so the lock stays held through the
    // child's copy; when it throws, the lease stays with this process.
    template <class Body>
    auto handOff(Body&& body) -> std::invoke_result_t<Body, int> {
        const int duplicate = beginHandOff();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body, int>>) {
                std::forward<Body>(body)(duplicate);
                finishHandOff(duplicate);
            } else {
                auto result = std::forward<Body>(body)(duplicate);
                finishHandOff(duplicate);
                return result;
            }
        } catch (...) {
            abandonHandOff(duplicate);
            throw;
        }
    }

    // Gives the lease up; calling it again does nothing.
    void release() noexcept;

    bool isReleased() const;

private:
    struct State {
        int descriptor = -1;
        bool released = false;
        int users = 0;
    };

    int beginHandOff();
    void finishHandOff(int duplicate) noexcept;
    void abandonHandOff(int duplicate) noexcept;
    void giveUp(int descriptor) const noexcept;

    const std::filesystem::path session_;
    const FileIdentity folder_;
    mutable Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
    const bool unlocksOnRelease_;
    const SystemEnv& env_;
};

}  // namespace auren
