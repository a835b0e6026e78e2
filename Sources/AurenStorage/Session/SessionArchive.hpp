#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Files/JournalSync.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/RecoveryInspection.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionArchiveTranscripts.hpp"
#include "AurenStorage/Session/SessionMaintenance.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionRecovery.hpp"

namespace auren {

// The one writer of one session folder "<ID>.auren": it makes the folder with
// its manifest and empty event journal, holds the folder's ".writer.lock" for
// as long as it writes, registers finished audio chunks, changes the status
// and name, journals events, and finishes the session.
//
// Operations run one at a time (one mutex). Every manifest change is durable
// before the operation returns, and an operation that throws leaves the
// manifest, the sequence counter and the lock as they were. Held by
// std::shared_ptr: the journal's delayed flush keeps only a weak reference.
//
// What every reader of a session shares is declared beside it, each part in
// its own header so that a caller includes only what it uses: the rules and
// the checked manifest reader (SessionArchiveRules.hpp), the speaker lock and
// processing lease (SessionArchiveLocks.hpp), where the current transcript is
// (SessionArchiveTranscripts.hpp), inspection, recovery and maintenance
// (RecoveryInspection.hpp, SessionRecovery.hpp, SessionMaintenance.hpp).
// The archive inherits them, so each is also SessionArchive::<name>.
class SessionArchive : public SessionArchiveRules,
                       public SessionArchiveLocks,
                       public SessionArchiveTranscripts,
                       public RecoveryInspection,
                       public SessionRecovery,
                       public SessionMaintenance,
                       public std::enable_shared_from_this<SessionArchive> {
    struct Passkey {};

public:
    // What a new session's manifest holds, and the environment whose file
    // steps, test seams and wall clock its writer uses for as long as it
    // lives (it must outlive the writer).
    struct NewSession {
        std::string name;
        AudioSource source = AudioSource::microphone;
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
        // The session's ID (a fresh UUID when absent); only a create in a
        // root takes it, a folder the caller made names its own.
        std::optional<std::string> id{};
        std::reference_wrapper<const SystemEnv> env;
    };

    // Makes `root`/"<id>.auren" (a fresh UUID when `id` is absent) and
    // returns its writer.
    static std::shared_ptr<SessionArchive> create(const std::filesystem::path& root, const NewSession& session);
    // Turns a folder the caller has made and holds open (`inEmptyFolder`, at
    // `directory`, named "<UUID>.auren") into an archive. The caller keeps
    // its descriptor.
    static std::shared_ptr<SessionArchive> create(int inEmptyFolder, const std::filesystem::path& directory,
                                                  const NewSession& session);

    // The writer lock of the session folder at `folder`, waiting `retry`
    // through the lock step of `env`; "Session archive already has an
    // active writer." when it stays busy.
    static UniqueFD acquireLock(const std::filesystem::path& folder, std::chrono::nanoseconds retry,
                                const SystemEnv& env);
    // The same, the writer lock waited for writerLockRetry.
    static UniqueFD acquireLock(const std::filesystem::path& folder, const SystemEnv& env) {
        return acquireLock(folder, writerLockRetry, env);
    }

    // A writer over an existing session folder whose writer lock the caller
    // took (acquireLock): reopening and maintenance build the archive this
    // way. `nextSequence` continues the journal; `journalNeedsRepair` makes
    // the next event first cut a torn final line (after keeping a backup).
    // The writer works in `env` (which must outlive it).
    struct Existing {
        std::filesystem::path directory;
        SessionManifest manifest;
        UniqueFD writerLock;
        std::int64_t nextSequence = 1;
        bool journalNeedsRepair = false;
        std::reference_wrapper<const SystemEnv> env;
    };
    static std::shared_ptr<SessionArchive> resume(Existing existing);

    SessionArchive(Passkey, Existing existing);
    ~SessionArchive();
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    const std::filesystem::path& directory() const noexcept { return directory_; }
    const std::string& id() const noexcept { return id_; }
    // The environment the writer works in.
    const SystemEnv& env() const noexcept { return env_; }

    // Lists a finished chunk, once its file is hashed and flushed (the file
    // is read without holding the archive's lock; the chunk is checked as
    // new and the writer as open both before and after): checkChunk, then
    // listChunks.
    void registerChunk(const AudioChunkRecord& chunk);

    // A chunk whose file checkChunk hashed and flushed, its record holding
    // the hash; only the archive makes one.
    class CheckedChunk {
    public:
        const AudioChunkRecord& record() const noexcept { return record_; }

    private:
        friend class SessionArchive;
        explicit CheckedChunk(AudioChunkRecord record) : record_(std::move(record)) {}
        AudioChunkRecord record_;
    };
    // Hashes and flushes the chunk's file without the archive's lock, once
    // the chunk is checked as new and the writer as open; a checksum the
    // record holds must match. Lists nothing.
    CheckedChunk checkChunk(const AudioChunkRecord& chunk);
    // What a test sees of the chunk reads of checkChunk (ChunkFile's read
    // hook, called without the archive's lock, on the thread that checks);
    // none unless set.
    void setChunkReadHook(ChunkFile::ReadHook hook);
    // Lists checked chunks in order with one manifest write, once each is
    // checked again as new (also among themselves) and the writer as open;
    // otherwise lists none of them.
    void listChunks(std::span<const CheckedChunk> chunks);

    void setStatus(const std::string& status);
    void setName(const std::string& name);
    // Flushes the journal, writes the final status and closes the writer;
    // unless `keepingLock` the writer lock is released. A manifest this
    // writer already wrote with that status is not written again.
    void finish(const std::string& status, bool keepingLock);
    // Closes the writer and releases its lock (flushing the journal first
    // when it is still open); calling it again is harmless.
    void releaseLock() noexcept;

    // Appends one event to events.jsonl; under an interval policy it may be
    // flushed later (see JournalSync).
    void recordEvent(const std::string& kind, const std::map<std::string, std::string>& details);
    // Sets the journal policy; an interval is capped at one hour, and one
    // that is not finite and positive means everyEvent.
    void setJournalSync(JournalSync sync) noexcept;

    // ---- Transcript revisions (SessionArchiveTranscripts.cpp) ---------------

    // Saves `transcript` as a new revision and makes it current: marker
    // "transcripts/current.pending", revision, legacy exports when asked,
    // pointer "transcripts/current.json", marker removed. The files are
    // written and flushed side by side under temporary names, then published
    // in that order, each with its folder flushed; what a failure left
    // unpublished is removed. A save cut off anywhere completes when
    // repeated with the same transcript.
    void saveTranscript(const Transcript& transcript, bool writeLegacyExports);
    // A revision's bytes, AurenJSON::encode(transcript, true), and its file
    // written and flushed under a temporary name beside where it goes (or
    // the error that met), made ahead of its save.
    struct StagedRevision {
        std::string bytes;
        std::filesystem::path url;
        AtomicFile::PreparedWrite file;
    };
    // Stages the revision of `transcript` with `bytes` in the session folder
    // `directory` through the file steps of `env` (which must outlive the
    // result), e.g. on another thread while the session is opened for the
    // save; nothing is named yet. Its failure is kept in the result.
    static StagedRevision stageRevision(const Transcript& transcript, const std::filesystem::path& directory,
                                        std::string bytes, const SystemEnv& env);
    // The same save with the revision made ahead: `staged` must give its
    // bytes (and may give its staged file, which the save then publishes in
    // place of writing it); it is called once, where the save would encode
    // the transcript. A staged file the save does not take is removed.
    void saveTranscript(const Transcript& transcript, bool writeLegacyExports,
                        const std::function<StagedRevision()>& staged);
    // A save without legacy exports followed by setStatus(status), the
    // manifest's temporary file written and flushed beside the transcript's
    // files and published once the save is complete: nothing becomes visible
    // or durable in another order than with the two calls in turn. The
    // save's failure passes through, and the status is then not set; the
    // status's own failure is handed back (null when it was set), as
    // setStatus would have thrown it.
    std::exception_ptr saveTranscriptThenStatus(const Transcript& transcript, const std::string& status);
    // Saves a revision beside the current one without making it current.
    void saveTranscriptRevision(const Transcript& transcript);

private:
    // Removes the folder `name` in the open `root` that a create made and
    // could not finish, with everything in it; a failure is logged.
    static void discardUnfinished(int root, const std::filesystem::path& rootURL, const std::string& name,
                                  const SystemEnv& env);
    static std::shared_ptr<SessionArchive> build(const std::filesystem::path& directory, int folder,
                                                 const std::filesystem::path* rootToSync, const std::string& id,
                                                 const NewSession& session);

    void requireOpen() const AUREN_REQUIRES(mutex_);
    // requireOpen, and a valid chunk whose path and ID are not listed yet
    // (called with mutex_ held).
    void requireNewChunk(const AudioChunkRecord& chunk) const AUREN_REQUIRES(mutex_);
    void replaceManifest(SessionManifest updated) AUREN_REQUIRES(mutex_);
    // Makes `write`, which puts a manifest on disk, noting whether it is there.
    void writeManifestBy(const std::function<void()>& write) AUREN_REQUIRES(mutex_);
    // Writes `manifest` as the session's manifest, noting whether it is on disk.
    void writeManifest(const SessionManifest& manifest) AUREN_REQUIRES(mutex_);
    // saveTranscript with mutex_ held; with `status` the manifest with that
    // status is staged beside the save's files and published after them; the
    // status's failure is returned, not thrown.
    std::exception_ptr saveTranscriptLocked(const Transcript& transcript, bool writeLegacyExports,
                                            const std::function<StagedRevision()>& staged, const std::string* status)
        AUREN_REQUIRES(mutex_);

    // The journal (all called with mutex_ held).
    void journalSynced(BootClock::time_point at) AUREN_REQUIRES(mutex_);
    void rescheduleJournalFlush() AUREN_REQUIRES(mutex_);
    void cancelJournalFlush() AUREN_REQUIRES(mutex_);
    void flushJournalIfDirty(std::uint64_t generation) AUREN_EXCLUDES(mutex_);
    void repairJournalIfNeeded() AUREN_REQUIRES(mutex_);

    const std::filesystem::path directory_;
    const std::string id_;
    const std::reference_wrapper<const SystemEnv> env_;

    mutable Mutex mutex_;
    SessionManifest manifest_ AUREN_GUARDED_BY(mutex_);
    // Whether manifest.json holds manifest_ as this writer wrote it (not so
    // for a manifest read from disk, whose bytes may differ).
    bool manifestWritten_ AUREN_GUARDED_BY(mutex_);
    // The paths and IDs of manifest_'s chunks, for the duplicate check.
    std::set<std::string> registeredPaths_ AUREN_GUARDED_BY(mutex_);
    std::set<std::string> registeredIDs_ AUREN_GUARDED_BY(mutex_);
    std::int64_t nextSequence_ AUREN_GUARDED_BY(mutex_);
    UniqueFD lockFD_ AUREN_GUARDED_BY(mutex_);
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;

    JournalSync journalSync_ AUREN_GUARDED_BY(mutex_) = JournalSync::everyEvent();
    std::optional<BootClock::time_point> lastJournalSync_ AUREN_GUARDED_BY(mutex_);
    bool journalDirty_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<TaskHandle<void>> journalFlushTask_ AUREN_GUARDED_BY(mutex_);
    std::optional<BootClock::time_point> journalFlushFailedAt_ AUREN_GUARDED_BY(mutex_);
    std::uint64_t journalFlushGeneration_ AUREN_GUARDED_BY(mutex_) = 0;
    bool journalNeedsRepair_ AUREN_GUARDED_BY(mutex_);
    ChunkFile::ReadHook chunkReadHook_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
