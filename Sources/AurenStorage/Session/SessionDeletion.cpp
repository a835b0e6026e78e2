// Deleting a session's audio, and moving a session folder to the Trash.

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/Trash.hpp"

namespace auren::SessionDeletion {

namespace {

// The waits run one after another, so moveToTrashWithoutManifest, which takes three locks, can
// poll for about 1 + 1 + 2 = 4 seconds before it gives up on the last one.
constexpr std::chrono::seconds writerLockTimeout{1};
constexpr std::chrono::seconds speakerLockTimeout{2};
constexpr std::chrono::seconds processingLockTimeout{1};
constexpr const char* speakersBusy = "Speaker labels are being saved by another Murmel window or command; try again.";

// Releases a lock when the scope ends, unless it was never taken.
struct HeldLock {
    // Empty when SessionLockFile::acquire gave up on a busy lock. Callers test it right after
    // construction and leave, and the destructor then has nothing to unlock.
    std::optional<UniqueFD> fd;
    // Held by reference, so the environment must outlive the scope that holds the lock.
    const SystemEnv& env;
    ~HeldLock() {
        if (fd) SessionLockFile::unlockAndClose(std::move(*fd), env);
    }
};

// Ends the use begun by lease.beginUse, also when the scope is left by a throw. It is made only
// after beginUse has returned, so a refused lease is not ended, and before the writer lock, so
// that the lock is released first.
struct LeaseUse {
    ProcessingLease& lease;
    ~LeaseUse() { lease.endUse(); }
};

// Takes the writer lock or throws; the caller wraps the result in a HeldLock. `action` completes
// the message: "deleting it" gives "Stop it before deleting it.".
UniqueFD holdWriterLock(const Path& session, const std::string& action, const SystemEnv& env) {
    std::optional<UniqueFD> lock;
    {
        // The folder is needed only to open the lock file inside it. Closing it at the end of this
        // block leaves the lock alone, because the lock belongs to the lock file's own descriptor.
        const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
        lock = SessionLockFile::acquire(".writer.lock", folder.get(), writerLockTimeout, env);
    }
    if (!lock) throw AurenError::unavailable("This meeting is still recording. Stop it before " + action + ".");
    return std::move(*lock);
}

// Removes every eval/review/<id>/review-audio (the audio copies of
// evaluation reviews); an eval/review that is not a folder goes itself.
void removeReviewAudio(const Path& session, const SystemEnv& env) {
    const auto unreadable = [&] {
        return AurenError::io("Could not read " + (session / "eval" / "review").string() +
                              " to delete its audio copies.");
    };
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    // Opened relative to the session folder and without following a link, so a link named "eval"
    // cannot lead the removal outside the session.
    const UniqueFD eval(::openat(folder.get(), "eval", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!eval) {
        // No eval, an eval that is a file, or one that is a link: there are no review copies below
        // it to delete. Other errors must throw, or the deletion would go on to report success
        // with copies still in place.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return;
        throw unreadable();
    }
    struct stat review {};
    if (::fstatat(eval.get(), "review", &review, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw unreadable();
    }
    // The status was taken without following links, so a link named "review" also counts as
    // something other than a folder.
    if (!S_ISDIR(review.st_mode)) {
        AtomicFile::removeTree({"eval", "review"}, session, env);
        return;
    }
    // A review folder that has vanished since the check above lists as nothing and is treated as
    // empty.
    auto entries =
        AtomicFile::listFolder(session / "eval" / "review", env).value_or(std::vector<AtomicFile::FolderEntry>{});
    // A folder listing has no fixed order; sorting makes the removals run in the same order each
    // time.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& entry : entries) {
        // Only a review folder can hold audio copies.
        if (entry.type != S_IFDIR || !SessionArchiveRules::validToken(entry.name)) continue;
        // Only "review-audio" goes; whatever else the review folder holds stays.
        AtomicFile::removeTree({"eval", "review", entry.name, "review-audio"}, session, env);
    }
}

std::optional<std::string> idFromFolderName(const Path& session) {
    return SessionPaths::parse(AtomicFile::displayName(session));
}

// Prefers the manifest's ID and falls back to the folder name when the manifest cannot be read, so
// an unreadable manifest does not stop a deletion. Nothing when neither gives an ID.
std::optional<std::string> sessionIDForLog(const Path& session, const SystemEnv& env) {
    try {
        return SessionArchiveRules::readManifest(session, env).id;
    } catch (const std::exception&) {
        return idFromFolderName(session);
    }
}

// Runs once the session folder has already been moved, so a failure here is logged and not thrown:
// the move cannot be undone by reporting an error.
void removeRecorderLog(const std::optional<std::string>& sessionID, const Path& logDirectory, const SystemEnv& env) {
    // The ID becomes part of a file name to delete, so one that is not a valid token removes
    // nothing.
    if (!sessionID || !SessionArchiveRules::validToken(*sessionID)) return;
    try {
        if (AtomicFile::entryType(logDirectory, env) != S_IFDIR) return;
        if (AtomicFile::removeTree({SessionPaths::recorderLogName(*sessionID)}, logDirectory, env)) {
            log().info("Session %{public}s: deleted the recorder log", {*sessionID});
        }
    } catch (const std::exception& error) {
        log().error("Session %{public}s: cannot delete the recorder log: %{private}s", {*sessionID, error.what()});
    }
}

// Whether manifest.json in the open session folder is missing or not a regular file.
bool lacksManifestIn(int folder) {
    // Looks through the open descriptor and not the path, so the answer concerns the very folder
    // whose locks the caller holds, even if the path is renamed meanwhile.
    struct stat status {};
    if (::fstatat(folder, "manifest.json", &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a definite absence counts as missing. Another error throws, because a true answer
        // lets moveToTrashWithoutManifest go ahead.
        if (errno == ENOENT) return true;
        throw AurenError::io("Cannot inspect manifest.json: " + systemReason(errno) + ".");
    }
    return !S_ISREG(status.st_mode);
}

}  // namespace

const Log& log() { return AtomicFile::log(); }

namespace {

// Removes the session's "speakers/voice" entirely; takes no lock.
void deleteVoiceData(const Path& session, const SystemEnv& env) {
    // Called for its check alone: it throws when the path is not a real session folder, and the
    // descriptor closes at once.
    SessionLockFile::openSessionFolder(session, env);
    if (AtomicFile::removeTree({"speakers", "voice"}, session, env)) log().info("Deleted session voice data");
}

}  // namespace

Path defaultLogDirectory() { return AurenPaths::logs(); }

void systemTrash(const Path& url, const SystemEnv& env) { Trash::move(url, processEnvironment(), env); }

// The order of steps makes an interrupted deletion recognizable: the record is written first and
// the audio folder goes last, so a stop in between leaves both, which is what
// audioDeletionUnfinished looks for.
void deleteAudio(const Path& session, ProcessingLease& lease, const SystemEnv& env) {
    lease.beginUse(session);
    const LeaseUse use{lease};
    HeldLock writer{holdWriterLock(session, "deleting its audio", env), env};

    // Read under the writer lock, so no recorder is adding chunks. A manifest that cannot be read
    // throws here, before anything has been removed.
    const SessionManifest manifest = SessionArchiveRules::readManifest(session, env);
    std::optional<AudioDeletedRecord> existing;
    try {
        existing = AudioDeletedRecord::read(session, manifest.id, env);
    } catch (const AurenError& error) {
        // An unusable record leaves `existing` empty and is written anew below. Other errors go to
        // the caller: the record may be good, and replacing it would lose its first deletion time.
        if (error.kind() != AurenError::Kind::invalidInput) throw;
        log().error("Session %{public}s: replacing an unusable audio-deleted.json: %{private}s",
                    {manifest.id, error.what()});
    }

    // The speaker lock covers the voice data, the record and the screen folder. The later removals
    // need only the writer lock, which is held to the end.
    SessionArchiveLocks::withSpeakerLock(session, speakerLockTimeout, env, [&] {
        deleteVoiceData(session, env);
        if (!existing) {
            // The record comes before any audio goes: a session never lacks
            // audio without saying so.
            const AudioDeletedRecord record{1, manifest.id, env.wallNow(),
                                            static_cast<std::int64_t>(manifest.chunks.size()), manifest.savedSeconds()};
            AtomicFile::write(AurenJSON::encode(record, true), SessionPaths::audioDeleted(session), 0600, env);
        }
        AtomicFile::removeTree({"screen"}, session, env);
    });
    AtomicFile::removeTree({"derived"}, session, env);
    removeReviewAudio(session, env);
    AtomicFile::removeTree({"audio"}, session, env);
    log().notice("Session %{public}s: deleted the audio of %{public}ld chunks",
                 {manifest.id, std::to_string(manifest.chunks.size())});
}

// Both looks use lstat, so a link at "audio" does not count as the folder. An error in either look
// reads as false, the same answer as for a session whose audio was never deleted.
bool audioDeletionUnfinished(const Path& session) noexcept {
    struct stat status {};
    if (::lstat(SessionPaths::audioDeleted(session).c_str(), &status) != 0) return false;
    return ::lstat((session / "audio").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void moveToTrash(const Path& session, ProcessingLease& lease, const Path& logDirectory, const TrashMove& trash,
                 const SystemEnv& env) {
    lease.beginUse(session);
    const LeaseUse use{lease};
    HeldLock writer{holdWriterLock(session, "deleting it", env), env};
    // Must come before the move, since the manifest leaves with the folder and its ID is needed
    // afterwards for the recorder log.
    const auto sessionID = sessionIDForLog(session, env);
    SessionArchiveLocks::withSpeakerLock(session, speakerLockTimeout, env, [&] {
        // Voice data never reaches the Trash.
        deleteVoiceData(session, env);
        trash(session, env);
    });
    log().notice("Session %{public}s: moved to the Trash", {sessionID.value_or("unknown")});
    // Reached only if `trash` did not throw, so a session that stays in place keeps its log.
    removeRecorderLog(sessionID, logDirectory, env);
}

// Takes no lock, so the answer can be outdated by the time it is used; moveToTrashWithoutManifest
// asks again under its own locks.
bool lacksManifest(const Path& session, const SystemEnv& env) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    return lacksManifestIn(folder.get());
}

void moveToTrashWithoutManifest(const Path& session, const Path& logDirectory, const TrashMove& trash,
                                const SystemEnv& env) {
    // The empty path is handled apart and then fails the name test below, before any folder is
    // opened.
    const std::string folderName = session.empty() ? std::string() : AtomicFile::displayName(session);
    if (!AtomicFile::isSessionFolderName(folderName)) {
        throw AurenError::invalidInput(folderName + " is not a .auren folder.");
    }
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    HeldLock processing{SessionLockFile::acquire(".processing.lock", folder.get(), processingLockTimeout, env), env};
    if (!processing.fd) throw AurenError::unavailable("Another Murmel process is processing this session.");
    HeldLock writer{SessionLockFile::acquire(".writer.lock", folder.get(), writerLockTimeout, env), env};
    if (!writer.fd) throw AurenError::unavailable("This meeting is still recording. Stop it before deleting it.");
    // Asked only with the processing and writer locks held: a manifest may have appeared since the
    // caller looked, and such a session must go through moveToTrash.
    if (!lacksManifestIn(folder.get())) {
        throw AurenError::invalidInput(folderName + " has a manifest; delete it as a session.");
    }
    // Without a manifest the folder name is the only source of the ID.
    const auto sessionID = idFromFolderName(session);
    HeldLock speakers{SessionLockFile::acquire(".speakers.lock", folder.get(), speakerLockTimeout, env), env};
    if (!speakers.fd) throw AurenError::unavailable(speakersBusy);
    deleteVoiceData(session, env);
    trash(session, env);
    log().notice("Session %{public}s: folder without a manifest moved to the Trash", {sessionID.value_or("unknown")});
    removeRecorderLog(sessionID, logDirectory, env);
}

namespace {

// Whether the session folder is a failed start that holds nothing a
// recording saved.
bool isEmptyFailedStart(const Path& session, const SystemEnv& env) {
    // An unreadable manifest throws, and removeFailedStart then keeps the folder.
    const SessionManifest manifest = SessionArchiveRules::readManifest(session, env);
    if (manifest.status != ArchiveStatus::failed || !manifest.chunks.empty()) return false;
    // Files can lie on disk without being listed in the manifest, so the folders themselves are
    // looked at. A folder that is absent counts as empty; a single entry is enough to keep the
    // session.
    for (const auto& folder : {Path("audio") / "mic", Path("audio") / "system", Path("screen"), Path("transcripts")}) {
        const auto entries = AtomicFile::listFolder(session / folder, env);
        if (entries && !entries->empty()) return false;
    }
    return true;
}

}  // namespace

// Only a wrong folder name and errors of opening or locking throw; a busy lock or a doubtful state
// answers false and leaves the folder where it is.
bool removeFailedStart(const Path& session, const SystemEnv& env) {
    const std::string folderName = session.empty() ? std::string() : AtomicFile::displayName(session);
    if (!AtomicFile::isSessionFolderName(folderName)) {
        throw AurenError::invalidInput(folderName + " is not a .auren folder.");
    }
    const Path parentURL = session.parent_path();
    // The parent stays open beside the folder, because the final removal takes an entry out of
    // this parent by name. If either is absent there is nothing to remove, and the answer is
    // false.
    const auto parent = AtomicFile::openFolder(parentURL, false, env);
    if (!parent) return false;
    const auto folder =
        AtomicFile::openFolder({folderName}, parent->get(), parentURL, {.syncParents = false, .env = env});
    if (!folder) return false;
    HeldLock processing{
        SessionLockFile::acquire(SessionLockFile::processingLock, folder->get(), processingLockTimeout, env), env};
    if (!processing.fd) return false;
    HeldLock writer{SessionLockFile::acquire(SessionLockFile::writerLock, folder->get(), writerLockTimeout, env), env};
    if (!writer.fd) return false;
    HeldLock speakers{SessionLockFile::acquire(".speakers.lock", folder->get(), speakerLockTimeout, env), env};
    if (!speakers.fd) return false;
    const std::string id = idFromFolderName(session).value_or("unknown");
    // Checked only once all three locks are held, so no other holder can save anything between
    // this look and the removal.
    try {
        if (!isEmptyFailedStart(session, env)) return false;
    } catch (const std::exception& error) {
        log().error("Session %{public}s: kept, it cannot be looked at: %{private}s", {id, error.what()});
        return false;
    }
    // The three lock files named here exist by now, since acquire creates them, so the folder is
    // not bare even when nothing was recorded.
    const bool removed = AtomicFile::removeOpenFolder(
        folder->get(), folderName, parent->get(), parentURL,
        {".speakers.lock", SessionLockFile::writerLock, SessionLockFile::processingLock}, env);
    if (removed) log().notice("Session %{public}s: removed the folder of a start that recorded nothing", {id});
    return removed;
}

}  // namespace auren::SessionDeletion
