#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"

namespace auren {

// The meeting controller's reads of recorders' session folders, on the
// calling thread (the controller calls them on the worker pool, and on its
// main executor at start-up and before a start).
struct RecorderReadings {
    // What one reading of the followed session found.
    struct SessionReading {
        std::optional<RecorderStatus> status;
        RecorderLiveness liveness = RecorderLiveness::dead;
        Date at{};
    };

    // The status of a recorder still running under `root`: of the session
    // folders whose regular status.json (never a link) was modified less
    // than 10 s before `now`, whose status is that folder's own session's,
    // not exited, updated less than 10 s before `now`, and whose recorder is
    // capturing or processing, the first capturing one, else the first
    // finishing one. The locks are probed through the lock step of `env`.
    static std::optional<RecorderStatus> findLiveMeeting(const std::filesystem::path& root, Date now,
                                                         const SystemEnv& env);
    // The status of `folder` when it is `sessionID`'s (an unreadable,
    // damaged or newer one counts as none) and its recorder's liveness at
    // `at` (dead when the folder is missing), its locks probed through `env`.
    static SessionReading readSession(const std::filesystem::path& folder, const std::string& sessionID, Date at,
                                      const SystemEnv& env);
    // The liveness of the recorder of `folder` at `at`, its locks probed
    // through `env`; dead when the folder is missing.
    static RecorderLiveness liveness(const std::filesystem::path& folder, Date at, const SystemEnv& env);
};

}  // namespace auren
