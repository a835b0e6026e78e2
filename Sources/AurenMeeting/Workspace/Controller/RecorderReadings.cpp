/*
 * Reads session folders to tell what their recorders are doing, and keeps no state between calls.
 * `findLiveMeeting` scans all folders under a root and puts the file checks before the status read
 * and the liveness probe, so a session long at rest costs one `lstat`. `readSession` reads one
 * known folder and reports status and liveness separately, so a missing status does not hide a
 * live recorder.
 */
#include "AurenMeeting/Workspace/Controller/RecorderReadings.hpp"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// The most a live recorder's status.json, and its `updatedAt`, may be behind.
constexpr std::chrono::seconds readingsLiveStatusAge{10};

}  // namespace

std::optional<RecorderStatus> RecorderReadings::findLiveMeeting(const std::filesystem::path& root, Date now,
                                                                const SystemEnv& env) {
    std::optional<RecorderStatus> finishing;
    for (const auto& folder : SessionCatalog::sessionFolders(root)) {
        // Only the status's file information, unread, for a session at rest.
        struct stat information {};
        if (::lstat(SessionPaths::status(folder).c_str(), &information) != 0) continue;
        if (!S_ISREG(information.st_mode)) continue;
        const Date modified{std::chrono::seconds(information.st_mtim.tv_sec)};
        // An age of exactly 10 s is already too old. Fractions of the file's second are dropped:
        // one written at 100.9 counts as 100 and is passed over from 110 on.
        if (now - modified >= readingsLiveStatusAge) continue;

        std::optional<RecorderStatus> status;
        try {
            status = RecorderChannel::readStatus(folder, env);
        } catch (const std::exception&) {
            continue;  // an unreadable, damaged or newer status counts as none
        }
        if (!status || status->phase == RecorderPhase::exited) continue;
        // Refuses a status lying in a folder of another name, such as a copy of a session folder.
        if (folder.filename().string() != SessionPaths::folderName(status->sessionID)) continue;
        const RecorderLiveness liveness = RecorderChannel::liveness(folder, now, env);
        if (liveness != RecorderLiveness::capturing && liveness != RecorderLiveness::processing) continue;
        // Tested besides the file time, since a freshly copied file can carry an old `updatedAt`.
        if (now - status->updatedAt >= readingsLiveStatusAge) continue;
        const bool saving =
            status->phase == RecorderPhase::transcribing || status->phase == RecorderPhase::postprocessing;
        if (!saving) return status;
        // A saving recorder is only remembered while the scan goes on. With A and B saving and C
        // capturing, in that order, the answer is C; without C it is A.
        if (!finishing) finishing = std::move(status);
    }
    return finishing;
}

RecorderReadings::SessionReading RecorderReadings::readSession(const std::filesystem::path& folder,
                                                               const std::string& sessionID, Date at,
                                                               const SystemEnv& env) {
    SessionReading reading;
    reading.at = at;
    try {
        reading.status = RecorderChannel::readStatus(folder, env);
    } catch (const std::exception&) {
        // An unreadable, damaged or newer status counts as none.
    }
    if (reading.status && reading.status->sessionID != sessionID) reading.status.reset();
    reading.liveness = liveness(folder, at, env);
    return reading;
}

RecorderLiveness RecorderReadings::liveness(const std::filesystem::path& folder, Date at, const SystemEnv& env) {
    // With an `error_code` the check does not throw, so a folder that cannot be examined counts as
    // dead, like a missing one.
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? RecorderChannel::liveness(folder, at, env)
                                                        : RecorderLiveness::dead;
}

}  // namespace auren
