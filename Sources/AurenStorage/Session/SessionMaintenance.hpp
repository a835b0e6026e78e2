#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/JournalSnapshot.hpp"
#include "AurenStorage/Session/ManifestSnapshot.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

class SessionArchive;

// Work on a finished session after the recording: its writer, and the
// layout checks maintenance, recovery and reopening demand. Also reachable
// as SessionArchive::<name>.
struct SessionMaintenance {
    // How long a writer waits for the session's writer lock unless told
    // otherwise.
    static constexpr std::chrono::nanoseconds writerLockRetry = std::chrono::seconds(1);

    // A writer over a finished session (any status but "recording") for
    // work after the recording; the caller holds `lease` for as long as it
    // uses the writer and ends it with releaseLock() or finish(). The writer
    // lock is waited for `retry`. The writer works in `env` (which must
    // outlive it).
    static std::shared_ptr<SessionArchive> openForMaintenance(const std::filesystem::path& folder,
                                                              ProcessingLease& lease, std::chrono::nanoseconds retry,
                                                              const SystemEnv& env);
    // The same, the writer lock waited for writerLockRetry.
    static std::shared_ptr<SessionArchive> openForMaintenance(const std::filesystem::path& folder,
                                                              ProcessingLease& lease, const SystemEnv& env) {
        return openForMaintenance(folder, lease, writerLockRetry, env);
    }
    // The same for a caller that read the session's manifest and journal
    // before (readManifestSnapshot and readEventSnapshot of `folder`): both
    // are read again under the writer lock, and each is decoded only when
    // its bytes are no longer those the caller read.
    static std::shared_ptr<SessionArchive> openForMaintenance(const std::filesystem::path& folder,
                                                              ProcessingLease& lease, const ManifestSnapshot& manifest,
                                                              const JournalSnapshot& journal,
                                                              const SystemEnv& env);
    // Opens a maintenance writer (the writer lock waited for `retry`, the
    // writer working in `env`), runs `body` with it and releases it, whether
    // the body returned or threw.
    template <class Body>
    static auto withMaintenanceArchive(const std::filesystem::path& folder, ProcessingLease& lease, Body&& body,
                                       std::chrono::nanoseconds retry, const SystemEnv& env)
        -> std::invoke_result_t<Body, const std::shared_ptr<SessionArchive>&> {
        const std::shared_ptr<SessionArchive> archive = openForMaintenance(folder, lease, retry, env);
        struct Release {
            const std::shared_ptr<SessionArchive>& archive;
            ~Release() { SessionMaintenance::release(archive); }
        } releasing{archive};
        return std::forward<Body>(body)(archive);
    }
    // The same, the writer lock waited for writerLockRetry.
    template <class Body>
    static auto withMaintenanceArchive(const std::filesystem::path& folder, ProcessingLease& lease, Body&& body,
                                       const SystemEnv& env)
        -> std::invoke_result_t<Body, const std::shared_ptr<SessionArchive>&> {
        return withMaintenanceArchive(folder, lease, std::forward<Body>(body), writerLockRetry, env);
    }
    // Whether some process holds the session's writer lock.
    static bool isActive(const std::filesystem::path& folder, const SystemEnv& env);

    // The layout maintenance and recovery demand: "transcripts" and
    // "exports" real folders, the audio folders real folders when present.
    static void requireMaintenanceLayout(const std::filesystem::path& folder, const SystemEnv& env);
    // The layout reopening demands: every folder of the layout present and real.
    static void requireSafeLayout(const std::filesystem::path& folder, const SystemEnv& env);

private:
    static std::shared_ptr<SessionArchive> openMaintenanceWriter(const std::filesystem::path& folder,
                                                                 ProcessingLease& lease,
                                                                 const ManifestSnapshot* knownManifest,
                                                                 const JournalSnapshot* knownJournal,
                                                                 std::chrono::nanoseconds retry, const SystemEnv& env);
    // Releases a maintenance writer (SessionArchive::releaseLock).
    static void release(const std::shared_ptr<SessionArchive>& archive) noexcept;
};

}  // namespace auren
