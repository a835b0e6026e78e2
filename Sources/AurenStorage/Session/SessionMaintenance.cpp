// Maintenance access: the writer of a finished session, the layout checks of
// maintenance, recovery and reopening, and the live-writer test.

#include "AurenStorage/Session/SessionMaintenance.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

constexpr const char* unsafeLayout = "Archive contains an unsafe or incomplete directory layout.";

// `absent` is kept apart from `other` because maintenance accepts a missing audio folder but not a
// link, a file or something that cannot be looked at.
enum class Entry { folder, absent, other };

// What `folder`/`relative` is, looked at inside its open parent without
// following a link; a failure to look is `other`.
Entry entryAt(const std::filesystem::path& folder, const std::string& relative, const SystemEnv& env) {
    std::optional<AtomicFile::OpenParent> parent;
    try {
        parent = AtomicFile::openParentIfPresent(folder / relative, env);
    } catch (const std::exception&) {
        return Entry::other;
    }
    // A missing parent makes the entry absent too: "audio/mic" is absent when "audio" is.
    if (!parent) return Entry::absent;
    struct stat status {};
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Entry::absent : Entry::other;
    }
    return S_ISDIR(status.st_mode) ? Entry::folder : Entry::other;
}

// Releases a writer lock and ends a lease's use unless the call succeeded.
struct OpeningGuard {
    // Points at the caller's variable, so its content at scope end decides: a lock moved into the
    // new archive has left it empty and stays locked, while one still there after a throw is
    // unlocked.
    UniqueFD* lock = nullptr;
    ProcessingLease* lease = nullptr;
    const SystemEnv& env;

    ~OpeningGuard() {
        if (lock != nullptr && *lock) SessionLockFile::unlockAndClose(std::move(*lock), env);
        if (lease != nullptr) lease->endUse();
    }
};

}  // namespace

// Requires real folders for transcripts and exports, and lets the audio folders be absent. A
// session whose audio was deleted therefore passes here but fails requireSafeLayout.
void SessionMaintenance::requireMaintenanceLayout(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty() || !AtomicFile::isFolder(folder, env)) throw AurenError::invalidInput(unsafeLayout);
    for (const char* required : {"transcripts", "exports"}) {
        if (entryAt(folder, required, env) != Entry::folder) throw AurenError::invalidInput(unsafeLayout);
    }
    // The audio may have been deleted.
    for (const char* optional : {"audio", "audio/mic", "audio/system"}) {
        // Refuses only what is there but is not a plain folder.
        if (entryAt(folder, optional, env) == Entry::other) throw AurenError::invalidInput(unsafeLayout);
    }
}

// The strict form: an absent audio folder is refused just like a link or a file.
void SessionMaintenance::requireSafeLayout(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty() || !AtomicFile::isFolder(folder, env)) throw AurenError::invalidInput(unsafeLayout);
    for (const char* required : {"audio", "audio/mic", "audio/system", "transcripts", "exports"}) {
        if (entryAt(folder, required, env) != Entry::folder) throw AurenError::invalidInput(unsafeLayout);
    }
}

std::shared_ptr<SessionArchive> SessionMaintenance::openForMaintenance(const std::filesystem::path& folder,
                                                                   ProcessingLease& lease,
                                                                   std::chrono::nanoseconds retry,
                                                                   const SystemEnv& env) {
    // Without snapshots, the manifest and the journal are both read and decoded afresh.
    return openMaintenanceWriter(folder, lease, nullptr, nullptr, retry, env);
}

std::shared_ptr<SessionArchive> SessionMaintenance::openForMaintenance(const std::filesystem::path& folder,
                                                                   ProcessingLease& lease,
                                                                   const ManifestSnapshot& manifest,
                                                                   const JournalSnapshot& journal,
                                                                   const SystemEnv& env) {
    // The snapshots only save decoding: each is used if its bytes still equal those on disk, and
    // otherwise the file is decoded again.
    return openMaintenanceWriter(folder, lease, &manifest, &journal, writerLockRetry, env);
}

std::shared_ptr<SessionArchive> SessionMaintenance::openMaintenanceWriter(const std::filesystem::path& folder,
                                                                      ProcessingLease& lease,
                                                                      const ManifestSnapshot* knownManifest,
                                                                      const JournalSnapshot* knownJournal,
                                                                      std::chrono::nanoseconds retry,
                                                                      const SystemEnv& env) {
    // Checked before the lease and the lock are touched, so a folder with a wrong layout is
    // refused without either.
    SessionArchive::requireMaintenanceLayout(folder, env);
    lease.beginUse(folder);
    UniqueFD lock;
    // Declared after `lock`, so it is destroyed first and its pointer is still valid then. It also
    // ends the lease's use on a normal return, so the use covers this call only.
    const OpeningGuard guard{&lock, &lease, env};
    lock = SessionArchive::acquireLock(folder, retry, env);

    // Read after the lock is taken: what was on disk earlier may have been changed by the previous
    // holder.
    const std::string manifestBytes = SessionArchiveRules::readManifestBytes(folder, env);
    SessionManifest manifest = knownManifest != nullptr && manifestBytes == knownManifest->bytes
                                   ? knownManifest->manifest
                                   : SessionArchiveRules::decodeManifest(folder, manifestBytes);
    // The lock was free, so a status of "recording" means that the recorder stopped without
    // finishing the session, which is recovery's task and not maintenance's.
    if (manifest.status == ArchiveStatus::recording) {
        throw AurenError::invalidInput("This archive is still marked as recording; recover it first.");
    }
    const auto journalBytes = SessionArchive::readEventBytes(folder, env);
    std::optional<EventJournal> read;
    // Decodes when there is no snapshot or its bytes differ. A missing journal file gives an empty
    // journal.
    if (knownJournal == nullptr || journalBytes != knownJournal->bytes)
        read = journalBytes ? SessionArchive::decodeEvents(*journalBytes) : EventJournal{};
    // The decoding is skipped only when a snapshot was given and matches, so knownJournal is not
    // null where it is used here, and its journal is borrowed without a copy.
    const EventJournal& journal = read ? *read : knownJournal->journal;
    // Numbering goes on from the last event: after sequence 7 comes 8, and an empty journal starts
    // at 1.
    const std::int64_t next = journal.events.empty() ? 1 : journal.events.back().sequence + 1;
    // Moving the lock hands its ownership to the archive, and the guard then finds nothing to
    // unlock. The lock is held until the archive gives it up, for instance through release.
    return SessionArchive::resume(
        SessionArchive::Existing{folder, std::move(manifest), std::move(lock), next, journal.tornTail, env});
}

void SessionMaintenance::release(const std::shared_ptr<SessionArchive>& archive) noexcept { archive->releaseLock(); }

// True for any holder of the writer lock, so a deletion in progress counts as well as a recorder.
// The folder test comes first, so that a wrong path throws and does not read as inactive.
bool SessionMaintenance::isActive(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty() || !AtomicFile::isFolder(folder, env)) throw AurenError::invalidInput(unsafeLayout);
    return SessionLockFile::isHeld(".writer.lock", folder, env);
}

}  // namespace auren
