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

constexpr std::chrono::seconds writerLockTimeout{1};
constexpr std::chrono::seconds speakerLockTimeout{2};
constexpr std::chrono::seconds processingLockTimeout{1};
constexpr const char* speakersBusy = "Speaker labels are being saved by another Murmel window or command; try again.";

// Releases a lock when the scope ends, unless it was never taken.
struct HeldLock {
    std::optional<UniqueFD> fd;
    ~HeldLock() {
        if (fd) SessionLockFile::unlockAndClose(std::move(*fd));
    }
};

struct LeaseUse {
    ProcessingLease& lease;
    ~LeaseUse() { lease.endUse(); }
};

UniqueFD holdWriterLock(const Path& session, const std::string& action) {
    std::optional<UniqueFD> lock;
    {
        const UniqueFD folder = SessionLockFile::openSessionFolder(session);
        lock = SessionLockFile::acquire(".writer.lock", folder.get(), writerLockTimeout);
    }
    if (!lock) throw AurenError::unavailable("This meeting is still recording. Stop it before " + action + ".");
    return std::move(*lock);
}

// Removes every eval/review/<id>/review-audio (the audio copies of
// evaluation reviews); an eval/review that is not a folder goes itself.
void removeReviewAudio(const Path& session) {
    const auto unreadable = [&] {
        return AurenError::io("Could not read " + (session / "eval" / "review").string() +
                              " to delete its audio copies.");
    };
    const UniqueFD folder = SessionLockFile::openSessionFolder(session);
    const UniqueFD eval(::openat(folder.get(), "eval", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!eval) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return;
        throw unreadable();
    }
    struct stat review {};
    if (::fstatat(eval.get(), "review", &review, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw unreadable();
    }
    if (!S_ISDIR(review.st_mode)) {
        AtomicFile::removeTree({"eval", "review"}, session);
        return;
    }
    auto entries = AtomicFile::listFolder(session / "eval" / "review").value_or(std::vector<AtomicFile::FolderEntry>{});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& entry : entries) {
        // Only a review folder can hold audio copies.
        if (entry.type != S_IFDIR || !SessionArchiveRules::validToken(entry.name)) continue;
        AtomicFile::removeTree({"eval", "review", entry.name, "review-audio"}, session);
    }
}

std::optional<std::string> idFromFolderName(const Path& session) {
    return SessionPaths::parse(AtomicFile::displayName(session));
}

std::optional<std::string> sessionIDForLog(const Path& session) {
    try {
        return SessionArchiveRules::readManifest(session).id;
    } catch (const std::exception&) {
        return idFromFolderName(session);
    }
}

void removeRecorderLog(const std::optional<std::string>& sessionID, const Path& logDirectory) {
    if (!sessionID || !SessionArchiveRules::validToken(*sessionID)) return;
    try {
        if (AtomicFile::entryType(logDirectory) != S_IFDIR) return;
        if (AtomicFile::removeTree({SessionPaths::recorderLogName(*sessionID)}, logDirectory)) {
            log().info("Session %{public}s: deleted the recorder log", {*sessionID});
        }
    } catch (const std::exception& error) {
        log().error("Session %{public}s: cannot delete the recorder log: %{private}s", {*sessionID, error.what()});
    }
}

// Whether manifest.json in the open session folder is missing or not a regular file.
bool lacksManifestIn(int folder) {
    struct stat status {};
    if (::fstatat(folder, "manifest.json", &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        throw AurenError::io("Cannot inspect manifest.json: " + systemReason(errno) + ".");
    }
    return !S_ISREG(status.st_mode);
}

Date now() { return SystemEnv::host().wallNow(); }

}  // namespace

const Log& log() { return AtomicFile::log(); }

namespace {

// Removes the session's "speakers/voice" entirely; takes no lock.
void deleteVoiceData(const Path& session) {
    SessionLockFile::openSessionFolder(session);
    if (AtomicFile::removeTree({"speakers", "voice"}, session)) log().info("Deleted session voice data");
}

}  // namespace

Path defaultLogDirectory() { return AurenPaths::logs(); }

void systemTrash(const Path& url) { Trash::move(url, processEnvironment()); }

void deleteAudio(const Path& session, ProcessingLease& lease) {
    lease.beginUse(session);
    const LeaseUse use{lease};
    HeldLock writer{holdWriterLock(session, "deleting its audio")};

    const SessionManifest manifest = SessionArchiveRules::readManifest(session);
    std::optional<AudioDeletedRecord> existing;
    try {
        existing = AudioDeletedRecord::read(session, manifest.id);
    } catch (const AurenError& error) {
        if (error.kind() != AurenError::Kind::invalidInput) throw;
        log().error("Session %{public}s: replacing an unusable audio-deleted.json: %{private}s",
                    {manifest.id, error.what()});
    }

    SessionArchiveLocks::withSpeakerLock(session, speakerLockTimeout, [&] {
        deleteVoiceData(session);
        if (!existing) {
            // The record comes before any audio goes: a session never lacks
            // audio without saying so.
            const AudioDeletedRecord record{1, manifest.id, now(), static_cast<std::int64_t>(manifest.chunks.size()),
                                            manifest.savedSeconds()};
            AtomicFile::write(AurenJSON::encode(record, true), SessionPaths::audioDeleted(session), 0600);
        }
        AtomicFile::removeTree({"screen"}, session);
    });
    AtomicFile::removeTree({"derived"}, session);
    removeReviewAudio(session);
    AtomicFile::removeTree({"audio"}, session);
    log().notice("Session %{public}s: deleted the audio of %{public}ld chunks",
                 {manifest.id, std::to_string(manifest.chunks.size())});
}

bool audioDeletionUnfinished(const Path& session) noexcept {
    struct stat status {};
    if (::lstat(SessionPaths::audioDeleted(session).c_str(), &status) != 0) return false;
    return ::lstat((session / "audio").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void moveToTrash(const Path& session, ProcessingLease& lease, const Path& logDirectory, const TrashMove& trash) {
    lease.beginUse(session);
    const LeaseUse use{lease};
    HeldLock writer{holdWriterLock(session, "deleting it")};
    const auto sessionID = sessionIDForLog(session);
    SessionArchiveLocks::withSpeakerLock(session, speakerLockTimeout, [&] {
        // Voice data never reaches the Trash.
        deleteVoiceData(session);
        trash(session);
    });
    log().notice("Session %{public}s: moved to the Trash", {sessionID.value_or("unknown")});
    removeRecorderLog(sessionID, logDirectory);
}

bool lacksManifest(const Path& session) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session);
    return lacksManifestIn(folder.get());
}

void moveToTrashWithoutManifest(const Path& session, const Path& logDirectory, const TrashMove& trash) {
    const std::string folderName = session.empty() ? std::string() : AtomicFile::displayName(session);
    if (!AtomicFile::isSessionFolderName(folderName)) {
        throw AurenError::invalidInput(folderName + " is not a .auren folder.");
    }
    const UniqueFD folder = SessionLockFile::openSessionFolder(session);
    HeldLock processing{SessionLockFile::acquire(".processing.lock", folder.get(), processingLockTimeout)};
    if (!processing.fd) throw AurenError::unavailable("Another Murmel process is processing this session.");
    HeldLock writer{SessionLockFile::acquire(".writer.lock", folder.get(), writerLockTimeout)};
    if (!writer.fd) throw AurenError::unavailable("This meeting is still recording. Stop it before deleting it.");
    if (!lacksManifestIn(folder.get())) {
        throw AurenError::invalidInput(folderName + " has a manifest; delete it as a session.");
    }
    const auto sessionID = idFromFolderName(session);
    HeldLock speakers{SessionLockFile::acquire(".speakers.lock", folder.get(), speakerLockTimeout)};
    if (!speakers.fd) throw AurenError::unavailable(speakersBusy);
    deleteVoiceData(session);
    trash(session);
    log().notice("Session %{public}s: folder without a manifest moved to the Trash", {sessionID.value_or("unknown")});
    removeRecorderLog(sessionID, logDirectory);
}

namespace {

// Whether the session folder is a failed start that holds nothing a
// recording saved.
bool isEmptyFailedStart(const Path& session) {
    const SessionManifest manifest = SessionArchiveRules::readManifest(session);
    if (manifest.status != ArchiveStatus::failed || !manifest.chunks.empty()) return false;
    for (const auto& folder : {Path("audio") / "mic", Path("audio") / "system", Path("screen"), Path("transcripts")}) {
        const auto entries = AtomicFile::listFolder(session / folder);
        if (entries && !entries->empty()) return false;
    }
    return true;
}

}  // namespace

bool removeFailedStart(const Path& session) {
    const std::string folderName = session.empty() ? std::string() : AtomicFile::displayName(session);
    if (!AtomicFile::isSessionFolderName(folderName)) {
        throw AurenError::invalidInput(folderName + " is not a .auren folder.");
    }
    const Path parentURL = session.parent_path();
    const auto parent = AtomicFile::openFolder(parentURL, false);
    if (!parent) return false;
    const auto folder = AtomicFile::openFolder({folderName}, parent->get(), parentURL, false, 0, false);
    if (!folder) return false;
    HeldLock processing{SessionLockFile::acquire(SessionLockFile::processingLock, folder->get(), processingLockTimeout)};
    if (!processing.fd) return false;
    HeldLock writer{SessionLockFile::acquire(SessionLockFile::writerLock, folder->get(), writerLockTimeout)};
    if (!writer.fd) return false;
    HeldLock speakers{SessionLockFile::acquire(".speakers.lock", folder->get(), speakerLockTimeout)};
    if (!speakers.fd) return false;
    const std::string id = idFromFolderName(session).value_or("unknown");
    try {
        if (!isEmptyFailedStart(session)) return false;
    } catch (const std::exception& error) {
        log().error("Session %{public}s: kept, it cannot be looked at: %{private}s", {id, error.what()});
        return false;
    }
    const bool removed = AtomicFile::removeOpenFolder(
        folder->get(), folderName, parent->get(), parentURL,
        {".speakers.lock", SessionLockFile::writerLock, SessionLockFile::processingLock});
    if (removed) log().notice("Session %{public}s: removed the folder of a start that recorded nothing", {id});
    return removed;
}

}  // namespace auren::SessionDeletion
