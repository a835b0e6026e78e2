#pragma once

#include <filesystem>
#include <memory>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"

namespace auren {

class SessionArchive;

// Reopening a session still marked "recording", and recovering an
// interrupted one. Also reachable as SessionArchive::<name>.
struct SessionRecovery {
    // Reopens the archive of a session still marked "recording" as its
    // writer, continuing the journal's numbering.
    static std::shared_ptr<SessionArchive> open(const std::filesystem::path& folder, const SystemEnv& env);
    // Recovers an interrupted session under the caller's processing lease:
    // finished chunk files the journal describes join the manifest, a torn
    // journal tail is cut after a backup copy is kept, a "recording" or
    // "processing" status becomes "interrupted", and an "archiveRecovered"
    // event records it. Stops before changing anything when listed audio is
    // missing or corrupt. Running it again changes nothing. Returns the
    // inspection made afterwards, with the chunks that could not be recovered.
    static RecoveryReport recover(const std::filesystem::path& folder, ProcessingLease& lease,
                                  const SystemEnv& env);
    // The same, taking and releasing the processing lease itself (waiting up
    // to a second for it).
    static RecoveryReport recover(const std::filesystem::path& folder, const SystemEnv& env);
};

}  // namespace auren
