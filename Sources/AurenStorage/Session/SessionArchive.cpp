// The writer of a session folder: creation, the writer lock, chunk
// registration, status, name, finishing and releasing.

#include "AurenStorage/Session/SessionArchive.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <span>
#include <string_view>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

namespace {

constexpr const char* writerLock = ".writer.lock";
// Also serves as a marker: `create` compares an error's message with this constant to recognise a
// lost race for the lock, so both places must keep using it.
constexpr const char* activeWriter = "Session archive already has an active writer.";
constexpr std::chrono::nanoseconds createLockTimeout = std::chrono::seconds(1);

// Sets the open session folder to exactly 0700, whatever the file-creation mask.
void makePrivate(int folder) {
    if (::fchmod(folder, 0700) != 0) throw AurenError::io("Cannot make session directory private.");
}

}  // namespace

// ---- Construction ------------------------------------------------------------

SessionArchive::SessionArchive(Passkey, Existing existing)
    : directory_(std::move(existing.directory)),
      id_(existing.manifest.id),
      env_(existing.env),
      manifest_(std::move(existing.manifest)),
      manifestWritten_(false),
      nextSequence_(existing.nextSequence),
      lockFD_(std::move(existing.writerLock)),
      journalNeedsRepair_(existing.journalNeedsRepair) {
    // The two sets mirror the chunks of `manifest_`, so that a duplicate is found without scanning
    // the list. Code that adds or removes a chunk must change all three together.
    for (const auto& chunk : manifest_.chunks) {
        registeredPaths_.insert(chunk.relativePath);
        registeredIDs_.insert(chunk.id);
    }
}

SessionArchive::~SessionArchive() {
    // Nothing is flushed here: a writer with unflushed appends finishes or
    // releases first.
    if (journalFlushTask_) journalFlushTask_->cancel();
    // Empty once `finish` or `releaseLock` has given the lock up. After a `finish` that keeps the
    // lock, it is released here at the latest.
    if (lockFD_) SessionLockFile::unlockAndClose(std::move(lockFD_), env_);
}

std::shared_ptr<SessionArchive> SessionArchive::create(const std::filesystem::path& root, const NewSession& session) {
    const std::string& name = session.name;
    const std::string& locale = session.locale;
    const SystemEnv& env = session.env;
    // The manifest holds the name and locale as JSON text: checked here, so
    // that text it cannot hold fails before any folder is made.
    if (root.empty() || Unicode::isBlank(name) || locale.empty() || !UTF8::isValid(name) || !UTF8::isValid(locale)) {
        throw AurenError::invalidInput("Invalid archive root, name, or locale.");
    }
    const std::string sessionID = session.id.value_or(newUUIDString());
    const auto uuid = UUID::parse(sessionID);
    // Parsing alone is not enough: a lower-case UUID parses, but its canonical text differs from
    // the input and it is refused. The folder is named after this text, so one ID has one
    // spelling.
    if (!uuid || uuid->uuidString() != sessionID) {
        throw AurenError::invalidInput("A session ID must be an uppercase UUID, like " + newUUIDString() + ".");
    }

    AtomicFile::ensurePrivateDirectory(root, env);
    const auto directory = SessionPaths::folder(sessionID, root);
    const std::string folderName = AtomicFile::displayName(directory);
    // The root is held open from here on, so that making the session folder and taking it away
    // again work in the same root folder.
    const auto rootFolder = AtomicFile::openFolder(root, false, env);
    if (!rootFolder) {
        throw AurenError::io("Cannot open folder " + AtomicFile::displayName(root) + ": " + systemReason(ENOENT) + ".");
    }
    bool made = false;
    if (!AtomicFile::makeFolder(folderName, rootFolder->get(), root, 0700, &made, env)) {
        // An existing folder is reported as a taken ID only when this call did not make it; other
        // failures are I/O errors.
        if (!made && errno == EEXIST) {
            throw AurenError::invalidInput("A session with ID " + sessionID + " already exists.");
        }
        throw AurenError::io("Cannot create the session folder: " + systemReason(errno) + ".");
    }
    // Until the manifest is written the folder is a session that cannot be
    // read: one this call cannot finish is taken away again. A folder whose
    // writer lock someone else holds is theirs and stays.
    const auto discard = [&] { discardUnfinished(rootFolder->get(), root, folderName, env); };
    try {
        const UniqueFD folder = SessionLockFile::openSessionFolder(directory, env);
        makePrivate(folder.get());
        return build(directory, folder.get(), &root, sessionID, session);
    } catch (const AurenError& error) {
        // Kind and message are both compared, because other failures inside `build` may be
        // `unavailable` too and must still remove the folder.
        if (!(error.kind() == AurenError::Kind::unavailable && error.message() == activeWriter)) discard();
        throw;
    } catch (...) {
        discard();
        throw;
    }
}

// Runs while another error is on its way to the caller, so its own failure is logged and not
// thrown, and the first error stays the one reported.
void SessionArchive::discardUnfinished(int root, const std::filesystem::path& rootURL, const std::string& name,
                                       const SystemEnv& env) {
    try {
        const auto folder = AtomicFile::openFolder({name}, root, rootURL, {.syncParents = false, .env = env});
        if (folder) AtomicFile::removeOpenFolder(folder->get(), name, root, rootURL, {writerLock}, env);
    } catch (const std::exception& error) {
        log().error("Cannot remove the folder of a session that could not be created: %{private}s", {error.what()});
    }
}

// Takes the session ID from the folder's name; `session.id` is not consulted. The descriptor stays
// the caller's, and unlike the other overload a failure does not remove the folder.
std::shared_ptr<SessionArchive> SessionArchive::create(int inEmptyFolder, const std::filesystem::path& directory,
                                                       const NewSession& session) {
    const std::string& name = session.name;
    const std::string& locale = session.locale;
    const auto sessionID =
        directory.empty() ? std::nullopt : SessionPaths::parse(AtomicFile::displayName(directory));
    if (!sessionID || Unicode::isBlank(name) || locale.empty() || !UTF8::isValid(name) || !UTF8::isValid(locale)) {
        throw AurenError::invalidInput("Invalid archive folder, name, or locale.");
    }
    // `build` makes subfolders through the descriptor but writes the manifest and journal by path.
    // Comparing the two identities shows that both lead to the same folder; otherwise the session
    // would be split over two.
    const FileIdentity expected = FileIdentity::of(inEmptyFolder);
    UniqueFD reopened;
    try {
        reopened = SessionLockFile::openSessionFolder(directory, session.env);
    } catch (const std::exception& error) {
        // The check below refuses the folder; this is the reason.
        log().error("Cannot reopen the folder for the new session: %{private}s", {error.what()});
    }
    if (!reopened || FileIdentity::of(reopened.get()) != expected) {
        throw AurenError::io("The folder for the new session was moved or replaced while it was being made.");
    }
    makePrivate(inEmptyFolder);
    // No root is passed, so flushing the parent folder's entry for this session is left to the
    // caller.
    return build(directory, inEmptyFolder, nullptr, *sessionID, session);
}

// Order matters: folders first, then the writer lock, then the manifest, which makes the folder a
// readable session. Whoever can read the new manifest therefore finds a session that already has
// its writer.
std::shared_ptr<SessionArchive> SessionArchive::build(const std::filesystem::path& directory, int folder,
                                                      const std::filesystem::path* rootToSync,
                                                      const std::string& id, const NewSession& session) {
    const SystemEnv& env = session.env;
    const std::vector<std::vector<std::string>> chains{
        {"audio", TrackName::microphone}, {"audio", TrackName::system}, {"transcripts"}, {"exports"}};
    for (const auto& chain : chains) {
        // The opened folder is closed again at once; the call is made for its creating effect. A
        // chain such as audio plus a track name makes `audio` on the way.
        if (!AtomicFile::openFolder(chain, folder, directory, {.create = true, .syncParents = false, .env = env})) {
            std::string joined;
            for (const auto& part : chain) joined += (joined.empty() ? "" : "/") + part;
            throw AurenError::io("Cannot create archive directory " + joined + ".");
        }
    }
    {
        // The loop above does not flush parents, so the entries of both track folders are made
        // durable here in one go. The entries in the session folder itself follow after the
        // manifest and journal are written.
        auto audio = AtomicFile::openFolder({"audio"}, folder, directory, {.syncParents = false, .env = env});
        if (!audio) throw AurenError::io("Cannot open folder audio: " + systemReason(ENOENT) + ".");
        AtomicFile::syncFolder(audio->get(), directory / "audio", env);
    }
    if (rootToSync != nullptr) AtomicFile::syncDirectory(*rootToSync, env);

    auto lock = SessionLockFile::acquire(writerLock, folder, createLockTimeout, env);
    if (!lock) throw AurenError::unavailable(activeWriter);

    SessionManifest manifest;
    manifest.schemaVersion = 1;
    manifest.id = id;
    manifest.name = session.name;
    // Whole seconds, as the file holds it, so that the manifest in memory equals the one on disk.
    manifest.createdAt = std::chrono::time_point_cast<std::chrono::seconds>(env.wallNow());
    manifest.source = session.source;
    manifest.locale = session.locale;
    manifest.backend = session.backend;
    manifest.status = ArchiveStatus::recording;
    // The lock belongs to no archive yet, so no destructor would release it; a failure has to
    // unlock it here.
    try {
        AtomicFile::write(AurenJSON::encode(manifest, true), SessionPaths::manifest(directory), 0600, env);
        // Appending no text is enough to have the journal in place before the first event.
        AtomicFile::append("", SessionPaths::events(directory), 0600, true, env);
        AtomicFile::syncFolder(folder, directory, env);
    } catch (...) {
        SessionLockFile::unlockAndClose(std::move(*lock), env);
        throw;
    }
    // A new journal starts at sequence 1 and needs no repair. From here on the archive owns the
    // lock, and its destructor releases it.
    auto archive = std::make_shared<SessionArchive>(
        Passkey{}, Existing{directory, std::move(manifest), std::move(*lock), 1, false, session.env});
    {
        // Nobody else holds the archive yet; the lock only tells the
        // analysis so.
        MutexLock held(archive->mutex_);
        // The constructor assumes an unwritten manifest. Without this, a `finish` that changes
        // nothing would write the file once more.
        archive->manifestWritten_ = true;
    }
    return archive;
}

// The session folder is open only while the lock is taken; the returned descriptor is the lock
// itself, which the caller now owns and must release.
UniqueFD SessionArchive::acquireLock(const std::filesystem::path& folder, std::chrono::nanoseconds retry,
                                     const SystemEnv& env) {
    std::optional<UniqueFD> lock;
    {
        const UniqueFD opened = SessionLockFile::openSessionFolder(folder, env);
        lock = SessionLockFile::acquire(writerLock, opened.get(), retry, env);
    }
    if (!lock) throw AurenError::unavailable(activeWriter);
    return std::move(*lock);
}

// The caller passes in the lock it already holds and the manifest it has read. As this writer has
// not written that manifest, `finish` will write it even when the status stays the same.
std::shared_ptr<SessionArchive> SessionArchive::resume(Existing existing) {
    return std::make_shared<SessionArchive>(Passkey{}, std::move(existing));
}

// ---- Operations --------------------------------------------------------------

void SessionArchive::requireOpen() const {
    // Reads guarded state, so callers hold `mutex_`. Both `finish` and `releaseLock` set the flag,
    // and later changes through this writer are then refused.
    if (closed_) throw AurenError::invalidInput("Archive writer is closed.");
}

void SessionArchive::writeManifestBy(const std::function<void()>& write) {
    // A write that fails part way may leave either manifest on disk.
    manifestWritten_ = false;
    write();
    manifestWritten_ = true;
}

void SessionArchive::writeManifest(const SessionManifest& manifest) {
    writeManifestBy([&] {
        AtomicFile::write(AurenJSON::encode(manifest, true), SessionPaths::manifest(directory_), 0600, env_);
    });
}

// Disk first, memory second: when the write throws, `manifest_` still holds the old values and the
// caller sees no half-made change.
void SessionArchive::replaceManifest(SessionManifest updated) {
    writeManifest(updated);
    manifest_ = std::move(updated);
}

// A match on either the path or the ID is a duplicate. Needs `mutex_` held, and runs twice per
// chunk: before its file is read and again when it is listed.
void SessionArchive::requireNewChunk(const AudioChunkRecord& chunk) const {
    requireOpen();
    const bool duplicate = registeredPaths_.contains(chunk.relativePath) || registeredIDs_.contains(chunk.id);
    if (duplicate || !validChunk(chunk)) throw AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
}

void SessionArchive::registerChunk(const AudioChunkRecord& chunk) {
    const CheckedChunk checked = checkChunk(chunk);
    // A batch of one. Several checked chunks handed over together share a single manifest write.
    listChunks(std::span(&checked, 1));
}

void SessionArchive::setChunkReadHook(ChunkFile::ReadHook hook) {
    MutexLock lock(mutex_);
    chunkReadHook_ = std::move(hook);
}

SessionArchive::CheckedChunk SessionArchive::checkChunk(const AudioChunkRecord& chunk) {
    ChunkFile::ReadHook hook;
    {
        MutexLock lock(mutex_);
        requireNewChunk(chunk);
        // Copied under the lock, so that setChunkReadHook can replace the hook while this read
        // goes on with the old one.
        hook = chunkReadHook_;
    }
    // The chunk is read and flushed without the lock, so that events and the
    // next chunk's writing go on meanwhile; nothing the lock guards is used
    // here, and what was checked above is checked again when it is listed.
    std::string hash = ChunkFile::hash(chunkFile(chunk, directory_), true, hook, env_);
    // A checksum is optional on input. When given it must match the file; when absent the computed
    // one is taken, so a checked chunk carries a hash either way.
    if (chunk.sha256 && !SHA256::sameDigest(*chunk.sha256, hash)) {
        throw AurenError::invalidInput("Audio chunk checksum does not match its file.");
    }
    AudioChunkRecord checked = chunk;
    checked.sha256 = std::move(hash);
    return CheckedChunk(std::move(checked));
}

// All or nothing: the whole batch is checked before the first chunk is added, and one manifest
// write covers them all.
void SessionArchive::listChunks(std::span<const CheckedChunk> chunks) {
    if (chunks.empty()) return;
    MutexLock lock(mutex_);
    // requireNewChunk knows only chunks already listed, so two entries of this batch with the same
    // path would both pass it; these sets catch that. The views point into the caller's records,
    // which outlive the call.
    std::set<std::string_view> paths;
    std::set<std::string_view> ids;
    for (const CheckedChunk& chunk : chunks) {
        requireNewChunk(chunk.record());
        if (!paths.insert(chunk.record().relativePath).second || !ids.insert(chunk.record().id).second) {
            throw AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
        }
    }
    // Listed in place, without a copy of the manifest, and taken out again
    // when the manifest cannot be written.
    const std::size_t before = manifest_.chunks.size();
    try {
        for (const CheckedChunk& chunk : chunks) {
            manifest_.chunks.push_back(chunk.record());
            registeredPaths_.insert(chunk.record().relativePath);
            registeredIDs_.insert(chunk.record().id);
        }
        writeManifest(manifest_);
    } catch (...) {
        // Undoes just what was added, even if adding stopped midway: with 10 chunks before and 2
        // of 5 added, indexes 10 and 11 are taken out. The duplicate checks above ensure that no
        // older chunk's path or ID is erased. The sets go first, because the records hold the keys
        // that the resize drops.
        for (std::size_t index = before; index < manifest_.chunks.size(); ++index) {
            registeredPaths_.erase(manifest_.chunks[index].relativePath);
            registeredIDs_.erase(manifest_.chunks[index].id);
        }
        manifest_.chunks.resize(before);
        throw;
    }
}

void SessionArchive::setStatus(const std::string& status) {
    MutexLock lock(mutex_);
    requireOpen();
    if (status.empty()) throw AurenError::invalidInput("Status is empty.");
    // Changed on a copy, so that a failed write leaves the old status in memory. Any text but an
    // empty one is accepted here, while `finish` also refuses the recording status.
    SessionManifest updated = manifest_;
    updated.status = status;
    replaceManifest(std::move(updated));
}

void SessionArchive::setName(const std::string& name) {
    MutexLock lock(mutex_);
    requireOpen();
    if (Unicode::isBlank(name)) throw AurenError::invalidInput("A meeting name cannot be empty.");
    SessionManifest updated = manifest_;
    updated.name = name;
    replaceManifest(std::move(updated));
}

// If a step throws before `closed_` is set, the writer stays open with its lock, so the caller can
// try again or call `releaseLock`.
void SessionArchive::finish(const std::string& status, bool keepingLock) {
    MutexLock lock(mutex_);
    requireOpen();
    if (status.empty() || status == ArchiveStatus::recording) {
        throw AurenError::invalidInput("Finish requires a final status.");
    }
    // The journal is flushed before the manifest takes its final status, so that a session marked
    // as finished on disk does not lack events that were still unflushed.
    if (journalDirty_) {
        AtomicFile::sync(SessionPaths::events(directory_), env_);
        journalSynced(BootClock::now());
    }
    // The manifest this writer wrote already holds the final status
    // durably; writing the same bytes again would change nothing.
    if (!manifestWritten_ || manifest_.status != status) {
        SessionManifest updated = manifest_;
        updated.status = status;
        replaceManifest(std::move(updated));
    }
    closed_ = true;
    cancelJournalFlush();
    // With `keepingLock` the archive is closed to changes but other writers stay out until
    // `releaseLock` or the destructor runs.
    if (!keepingLock) SessionLockFile::unlockAndClose(std::move(lockFD_), env_);
}

// Gives the session up without touching its manifest, so the status stays as last written. A
// journal that cannot be flushed is logged and does not keep the lock from being released.
void SessionArchive::releaseLock() noexcept {
    MutexLock lock(mutex_);
    // After `finish` the journal is already flushed and the writer closed, so only the lock is
    // left to release.
    if (!closed_ && journalDirty_) {
        try {
            AtomicFile::sync(SessionPaths::events(directory_), env_);
            journalSynced(BootClock::now());
        } catch (const std::exception& error) {
            log().error("Cannot sync the journal before releasing the writer lock: %{public}s", {error.what()});
        }
    }
    closed_ = true;
    cancelJournalFlush();
    // The test lets a second call, or one after a `finish` that released the lock, pass without
    // effect.
    if (lockFD_) SessionLockFile::unlockAndClose(std::move(lockFD_), env_);
}

}  // namespace auren
