/*
 * Lets a controller deal with a recorder through files in the session folder alone: status.json,
 * two lock files and an inbox of request files. The judgements combine the decoded status, its age
 * and pid, and which locks are held. `send` checks the session, writes a request and checks again,
 * since the recorder may leave in between; the request it returns is what `waitForAck` and
 * `withdraw` work on. `markDeadRecorderExited` is the one function here that rewrites status.json.
 */
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::RecorderChannel {

using nlohmann::json;

namespace {

// The status file's name in the session folder.
const char* const statusFileName = "status.json";
const char* const damaged = "status.json is damaged or was not written by Murmel.";
// Before writing, `send` gives this sentence for a closed inbox even if the recorder has exited;
// after writing, only while the status does not show the exit.
const char* const exiting = "The recorder is exiting and takes no more requests.";
const char* const alreadyExited = "The recorder has already exited.";

// For callers that must not fail. `send` uses the throwing readStatus before it writes and this
// one afterwards, when an error would hide whether the request stands.
std::optional<RecorderStatus> readStatusOrNone(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return readStatus(session, env);
    } catch (...) {
        return std::nullopt;
    }
}

// status.json read through the open session folder; nothing when it cannot be read.
std::optional<RecorderStatus> readStatusInOrNone(int folder, const SystemEnv& env) {
    try {
        // Going through the descriptor keeps the status and the lock probes on the same folder,
        // even if its path is renamed or replaced meanwhile.
        const auto bytes = AtomicFile::readIfPresent(folder, statusFileName, statusByteLimit, env);
        if (!bytes) return std::nullopt;
        return decodeStatus(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

bool isExited(const std::optional<RecorderStatus>& status) {
    return status && status->phase == RecorderPhase::exited;
}

// A lock of the open session folder; a probe that fails counts as held.
bool lockHeldOrUnknown(int folder, const char* name, const SystemEnv& env) {
    try {
        return SessionLockFile::isHeld(name, folder, env);
    } catch (...) {
        // With this answer, `liveness` can end in exited or dead only after both locks were seen
        // free.
        return true;
    }
}

// The inbox opens and holds the closed marker (looked up without following a link).
bool inboxClosed(const std::filesystem::path& session) {
    ControlInbox::Folder folder = ControlInbox::openControlFolder(session);
    // An inbox that does not open counts as not closed, so a first request can still go out;
    // `send` ensures the folder later.
    if (folder.kind != ControlInbox::Folder::Kind::open) return false;
    struct stat status {};
    return ::fstatat(folder.fd.get(), std::string(ControlInbox::closedMarker).c_str(), &status,
                     AT_SYMLINK_NOFOLLOW) == 0;
}

void report(const SendObserver& step, SendStep value) {
    if (step) step(value);
}

}  // namespace

const Log& log() { return ControlInbox::log(); }

std::optional<RecorderStatus> readStatus(const std::filesystem::path& session, const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::status(session), statusByteLimit, env);
    if (!bytes) return std::nullopt;
    return decodeStatus(*bytes);
}

// The version is read on its own first, because a newer layout might not decode as RecorderStatus.
// A file with schemaVersion 2 and a phase unknown here thus gets the update message, not the
// damaged one.
RecorderStatus decodeStatus(const std::string& bytes) {
    std::int64_t schemaVersion = 0;
    try {
        const json document = AurenJSON::parse(bytes);
        schemaVersion = JSONReader(document).required<std::int64_t>("schemaVersion");
    } catch (const std::exception&) {
        throw AurenError::invalidInput(damaged);
    }
    // Thrown between the two try blocks, so neither handler can replace it with the damaged
    // message.
    if (schemaVersion > 1) {
        throw AurenError::unavailable("status.json was written by a newer version of Murmel; update Murmel to read it.");
    }
    try {
        return AurenJSON::decode<RecorderStatus>(bytes);
    } catch (const std::exception&) {
        throw AurenError::invalidInput(damaged);
    }
}

// kill takes 0 and negative ids as process groups or as every process it may signal, so such a pid
// must not reach it. A reused pid passes this test, so hasLiveProcess also asks for a recent
// update.
bool processExists(std::int32_t pid) {
    // Signal 0 reaches the process, or it exists but is not ours to signal.
    if (pid < 1) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// With `now` at 100 s, an update at 90 s is already stale, while one at 90.5 s goes on to the pid
// test.
bool hasLiveProcess(const RecorderStatus& status, Date now) {
    // Compared without subtracting the stored time: a damaged status of any
    // date is stale, not a difference out of range.
    if (status.updatedAt <= now - freshStatus) return false;
    return processExists(status.pid);
}

RecorderLiveness liveness(const std::filesystem::path& session, Date now, const SystemEnv& env) {
    std::optional<UniqueFD> folder;
    try {
        // An empty path leaves `folder` unset and ends as capturing, like a folder that fails to
        // open.
        if (!session.empty()) folder = AtomicFile::openFolder(session, false, env);
    } catch (...) {
        folder.reset();
    }
    // A folder that cannot be opened has no status and a writer lock that cannot be checked.
    if (!folder) return RecorderLiveness::capturing;
    return liveness(folder->get(), now, env);
}

// The locks decide and the status refines. A fresh status in phase transcribing, with its process
// alive, gives capturing while the writer lock is held, processing when only the processing lock
// is held, and dead when neither is.
RecorderLiveness liveness(int folder, Date now, const SystemEnv& env) {
    const auto status = readStatusInOrNone(folder, env);
    const bool live = status && hasLiveProcess(*status, now);

    if (lockHeldOrUnknown(folder, SessionLockFile::writerLock, env)) {
        // The holder may be a recorder that has not written its first status yet, so this is not
        // put down to maintenance.
        if (!status) return RecorderLiveness::capturing;
        if (!live) return RecorderLiveness::maintenance;
        if (status->phase == RecorderPhase::postprocessing || status->phase == RecorderPhase::exited) {
            return RecorderLiveness::maintenance;
        }
        return RecorderLiveness::capturing;
    }
    if (lockHeldOrUnknown(folder, SessionLockFile::processingLock, env)) {
        // `live` implies a status, so it can be dereferenced here without another test.
        if (live && (status->phase == RecorderPhase::transcribing || status->phase == RecorderPhase::postprocessing)) {
            return RecorderLiveness::processing;
        }
        return RecorderLiveness::maintenance;
    }
    if (isExited(status)) return RecorderLiveness::exited;
    // The recorder may have written its exit and dropped its locks meanwhile.
    return isExited(readStatusInOrNone(folder, env)) ? RecorderLiveness::exited : RecorderLiveness::dead;
}

// Must match what the descriptor overload of `liveness` looks up: a file it starts to read has to
// be added here too.
bool isLivenessEntry(std::string_view name) {
    return name == statusFileName || name == SessionLockFile::writerLock ||
           name == SessionLockFile::processingLock;
}

// Narrower than the maintenance answer: with a running pid, a phase other than exited and a last
// update 30 s ago, `liveness` says maintenance but this says false, so `send` is not refused on
// this ground.
bool maintenanceOnly(const std::filesystem::path& session, Date now, const SystemEnv& env) {
    if (liveness(session, now, env) != RecorderLiveness::maintenance) return false;
    std::optional<RecorderStatus> status;
    try {
        status = readStatus(session, env);
    } catch (...) {
        // An unreadable status cannot show that no recorder is there, whereas an absent one counts
        // as none.
        return false;
    }
    if (!status || status->phase == RecorderPhase::exited) return true;
    return !processExists(status->pid);
}

ControlRequest send(ControlCommand command, const std::optional<std::string>& label,
                    const std::filesystem::path& session, const std::string& sessionID, const std::string& sender,
                    const SendServices& services) {
    const SendObserver& step = services.step;
    if (!SessionArchive::validToken(sessionID) || !UUID::parse(sessionID)) {
        throw AurenError::invalidInput("Expected a session UUID.");
    }
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session, services.env);
    } catch (...) {
        // Any failure to read the manifest, a damaged file included, gets this one message.
        throw AurenError::unavailable(
            "The recorder is still starting and cannot take requests yet; stop it with SIGTERM instead.");
    }
    if (manifest.id != sessionID) throw AurenError::invalidInput("Session identity mismatch.");
    if (inboxClosed(session)) throw AurenError::unavailable(exiting);
    // Nothing is written yet, so a damaged or too new status may stop the send here; a missing one
    // passes.
    if (isExited(readStatus(session, services.env))) throw AurenError::unavailable(alreadyExited);
    if (maintenanceOnly(session, services.env.get().wallNow(), services.env)) {
        throw AurenError::unavailable(
            "No recorder is running for this session: another Murmel command (recovery, rebuild, speaker "
            "labelling, or deletion) is using it. Try again when it finishes.");
    }
    report(step, SendStep::validated);

    ControlRequest request;
    request.schemaVersion = 1;
    request.id = newUUIDString();
    request.sessionID = sessionID;
    request.command = command;
    // A label that is too long is shortened, not refused.
    if (label) request.label = Graphemes::prefix(*label, ControlInbox::labelLimit);
    request.createdAt = services.env.get().wallNow();
    request.sentAtNanos = continuousNanoseconds();
    request.sender = sender;

    const std::filesystem::path control = session / std::string(ControlInbox::folderName);
    AtomicFile::ensurePrivateDirectory(control, services.env);
    // The file is named after the request's new UUID, so concurrent senders do not collide and
    // removeRequest can find it by id.
    AtomicFile::create(AurenJSON::encode(request, true), control / (request.id + ".json"), 0600, services.env);
    report(step, SendStep::written);

    // A marker set before or during the write is seen here; one set after this look came when the
    // request file was already in the folder.
    const bool closed = inboxClosed(session);
    report(step, SendStep::inboxChecked);
    if (!closed) {
        if (!isExited(readStatusOrNone(session, services.env))) return request;
        report(step, SendStep::exitSeen);
    }
    // True means this call took the file away before the recorder did, so the send can fail
    // without the command being carried out later.
    const bool withdrawn = ControlInbox::removeRequest(request.id, session, services.env);
    report(step, SendStep::withdrawn);
    // Read after the removal, so that an answer or exit recorded up to then still counts.
    const auto last = readStatusOrNone(session, services.env);
    if (withdrawn) throw AurenError::unavailable(isExited(last) ? alreadyExited : exiting);
    // The recorder took it first: it stands unless the recorder exited without answering it.
    if (!isExited(last)) return request;
    for (const auto& answer : last->handledRequests) {
        if (answer.id == request.id) return request;
    }
    throw AurenError::unavailable(alreadyExited);
}

std::optional<ControlAck> waitForAck(const ControlRequest& request, const std::filesystem::path& session,
                                     std::chrono::nanoseconds timeout, const SystemEnv& env, std::stop_token token) {
    const BootClock::time_point deadline = env.bootNow() + timeout;
    for (;;) {
        const auto status = readStatusOrNone(session, env);
        if (status) {
            for (auto answer = status->handledRequests.rbegin(); answer != status->handledRequests.rend(); ++answer) {
                if (answer->id == request.id) return *answer;
            }
            // Tested after the answers, because the exit status may itself carry the one being
            // waited for.
            if (status->phase == RecorderPhase::exited) {
                ControlInbox::removeRequest(request.id, session, env);
                return std::nullopt;
            }
        }
        // The deadline is tested after a look, so a zero timeout still gets one. A timeout of 120
        // ms gives pauses of about 50, 50 and 20 ms, then a last look.
        const BootClock::time_point now = env.bootNow();
        if (now >= deadline || token.stop_requested()) return std::nullopt;
        // A stop cuts the pause short; the loop then looks once more.
        sleepFor(std::min<BootClock::duration>(deadline - now, acknowledgementPoll), token);
    }
}

// The caller is not told whether the file was still there or already taken.
void withdraw(const ControlRequest& request, const std::filesystem::path& session, const SystemEnv& env) {
    ControlInbox::removeRequest(request.id, session, env);
}

bool markDeadRecorderExited(const std::filesystem::path& session, Date now, const SystemEnv& env) {
    auto status = readStatus(session, env);
    if (!status || status->phase == RecorderPhase::exited) return false;
    if (SessionArchive::isActive(session, env)) return false;
    if (hasLiveProcess(*status, now)) return false;

    // The fallback: an unreadable manifest costs the exit record its precise status but does not
    // keep it from being written.
    std::string archiveStatus = ArchiveStatus::interrupted;
    try {
        archiveStatus = SessionArchive::readManifest(session, env).status;
    } catch (...) {
        log().error("Session %{public}s: the manifest cannot be read; the exit says interrupted: %{private}s",
                    {status->sessionID, errorDescription(std::current_exception())});
    }
    status->phase = RecorderPhase::exited;
    // A sequence of 7 becomes 8; at the type's maximum it stays put instead of overflowing.
    if (status->sequence < std::numeric_limits<decltype(status->sequence)>::max()) status->sequence += 1;
    status->updatedAt = now;
    status->progress.reset();
    status->exit = RecorderExit{archiveStatus, StopReason::interrupted, "The recorder stopped unexpectedly.",
                                std::nullopt, std::nullopt};
    // The other fields go back as they were read, handledRequests included, so `waitForAck` can
    // still find earlier answers.
    AtomicFile::writeJSON(*status, SessionPaths::status(session), 0600, env);
    log().notice("Session %{public}s: a dead recorder's status was marked exited", {status->sessionID});
    return true;
}

// The value compares only with others from the same boot.
std::uint64_t continuousNanoseconds() {
    return static_cast<std::uint64_t>(BootClock::now().time_since_epoch().count());
}

}  // namespace auren::RecorderChannel
