#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ThreadLocalScope.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/EventJournal.hpp"
#include "AurenStorage/Files/JournalSync.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"
#include "AurenStorage/Session/SessionFolderIdentity.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/Speakers/SpeakerLockBusy.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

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
// The static members hold the rules every reader of a session shares: the
// identifier and chunk-path rules, the checked manifest reader, and the
// session's locks and processing lease.
class SessionArchive : public std::enable_shared_from_this<SessionArchive> {
    struct Passkey {};

public:
    // ---- Records and rules ---------------------------------------------------

    // The identifier rule of the storage layer: not empty, only ASCII
    // letters, digits, "-" and "_".
    static bool validToken(std::string_view value) noexcept;
    // "audio/<track>/<token>.caf": exactly three pieces, nothing else.
    static bool validChunkPath(std::string_view path, std::string_view track) noexcept;
    // The chunk rule: token ID, track "mic" or "system", the chunk path
    // rule, finite times with 0 <= start < end, a positive finite sample
    // rate, at least one channel and one frame. `sha256` is not examined.
    static bool validChunk(const AudioChunkRecord& chunk) noexcept;
    // The chunk's file inside `session`, once the chunk has passed the chunk
    // rule (the same one registerChunk enforces), so that a tampered record
    // never leads outside the session folder; otherwise
    // "Invalid or duplicate audio chunk metadata.". Everything that opens a
    // chunk named by a manifest goes through here.
    static std::filesystem::path chunkFile(const AudioChunkRecord& chunk, const std::filesystem::path& session);

    // The largest manifest.json that is read.
    static constexpr std::int64_t manifestByteLimit = 268'435'456;
    // The largest events.jsonl that is read.
    static constexpr std::int64_t journalByteLimit = 1'073'741'824;

    // Reads manifest.json of `folder` and checks it: schema 1, a token ID
    // matching the folder name, non-empty name, locale and status, unique
    // chunk IDs and paths, every chunk valid.
    static SessionManifest readManifest(const std::filesystem::path& folder);

    // "HH:MM:SS.mmm" of a time in seconds, rounded to the millisecond;
    // "??:??:??.???" for a time that is not finite, negative or too large.
    static std::string timestamp(double seconds);

    // Kinds flushed before recordEvent returns, whatever the journal policy.
    static const std::set<std::string>& immediateSyncKinds();

    // The archive's logger (category "storage").
    static const Log& log();

    // ---- Locks and the processing lease ------------------------------------

    // Runs `body` while holding the session's ".speakers.lock"; a lock busy
    // until `timeout` is "Speaker labels are being saved by another Murmel
    // window or command; try again.".
    template <class Body>
    static auto withSpeakerLock(const std::filesystem::path& session, std::chrono::nanoseconds timeout, Body&& body)
        -> std::invoke_result_t<Body> {
        UniqueFD lock = takeSpeakerLock(session, timeout);
        struct Unlock {
            UniqueFD& fd;
            ~Unlock() { SessionLockFile::unlockAndClose(std::move(fd)); }
        } unlock{lock};
        return std::forward<Body>(body)();
    }

    static std::shared_ptr<ProcessingLease> acquireProcessingLease(const std::filesystem::path& session,
                                                                   std::chrono::nanoseconds retry);
    // The same on a session folder the caller holds open (and keeps).
    static std::shared_ptr<ProcessingLease> acquireProcessingLease(int folder, const std::filesystem::path& session,
                                                                   std::chrono::nanoseconds retry);
    // Takes over a lease descriptor inherited from the parent process, after
    // checking that it is this session's held ".processing.lock".
    static std::shared_ptr<ProcessingLease> adoptProcessingLease(const std::filesystem::path& session,
                                                                 int descriptor);
    static bool isProcessing(const std::filesystem::path& session);

    // ---- The writer -----------------------------------------------------------

    // How long acquireLock waits for the writer lock: 1 second unless a
    // WriterLockRetryScope is bound on the calling thread.
    static std::chrono::nanoseconds writerLockRetry() noexcept;
    struct WriterLockRetryTag;
    using WriterLockRetryScope = ThreadLocalScope<WriterLockRetryTag, std::chrono::nanoseconds>;

    // Makes `root`/"<id>.auren" (a fresh UUID when `id` is absent) and
    // returns its writer.
    static std::shared_ptr<SessionArchive> create(const std::filesystem::path& root, const std::string& name,
                                                  AudioSource source, const std::string& locale,
                                                  SpeechBackend backend, const std::optional<std::string>& id);
    // Turns a folder the caller has made and holds open (`inEmptyFolder`, at
    // `directory`, named "<UUID>.auren") into an archive. The caller keeps
    // its descriptor.
    static std::shared_ptr<SessionArchive> create(int inEmptyFolder, const std::filesystem::path& directory,
                                                  const std::string& name, AudioSource source,
                                                  const std::string& locale, SpeechBackend backend);

    // The writer lock of the session folder at `folder`, waiting
    // writerLockRetry(); "Session archive already has an active writer."
    // when it stays busy.
    static UniqueFD acquireLock(const std::filesystem::path& folder);

    // A writer over an existing session folder whose writer lock the caller
    // took (acquireLock): reopening and maintenance build the archive this
    // way. `nextSequence` continues the journal; `journalNeedsRepair` makes
    // the next event first cut a torn final line (after keeping a backup).
    struct Existing {
        std::filesystem::path directory;
        SessionManifest manifest;
        UniqueFD writerLock;
        std::int64_t nextSequence = 1;
        bool journalNeedsRepair = false;
    };
    static std::shared_ptr<SessionArchive> resume(Existing existing);

    SessionArchive(Passkey, std::filesystem::path directory, SessionManifest manifest, UniqueFD lockFD,
                   std::int64_t nextSequence, bool journalNeedsRepair);
    ~SessionArchive();
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    const std::filesystem::path& directory() const noexcept { return directory_; }
    const std::string& id() const noexcept { return id_; }

    // Lists a finished chunk, once its file is hashed and flushed.
    void registerChunk(const AudioChunkRecord& chunk);
    void setStatus(const std::string& status);
    void setName(const std::string& name);
    // Flushes the journal, writes the final status and closes the writer;
    // unless `keepingLock` the writer lock is released.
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

    // ---- Transcript revisions and the current pointer (SessionArchiveTranscripts.cpp)

    // Saves `transcript` as a new revision and makes it current: marker
    // "transcripts/current.pending", revision, legacy exports when asked,
    // pointer "transcripts/current.json", marker removed. A save cut off
    // anywhere completes when repeated with the same transcript.
    void saveTranscript(const Transcript& transcript, bool writeLegacyExports);
    // Saves a revision beside the current one without making it current.
    void saveTranscriptRevision(const Transcript& transcript);
    // The current revision's ID; nothing when the session has no transcript.
    // Never names a revision file that is absent. Takes no lock.
    static std::optional<std::string> currentTranscriptID(const std::filesystem::path& folder);
    // The newest revision of a session without a pointer (by createdAt, then ID).
    static std::optional<std::string> legacyCurrentTranscriptID(const std::filesystem::path& folder);
    // The plain-text and Markdown exports of the legacy layout, keyed "txt" and "md".
    static std::map<std::string, std::string> legacyExports(const Transcript& transcript, const std::string& name);

    // ---- Recovery, maintenance access and the verified speaker lock
    //      (RecoveryInspection.cpp, SessionRecovery.cpp, SessionMaintenance.cpp, SessionFolderIdentity.cpp)

    // The events of the session's journal that count, in file order: lines
    // that decode, with a kind and a sequence from 1 below Int64 max that
    // never goes back. Damaged lines are counted, a torn final line is
    // reported, nothing is thrown for either. Reads only.
    static EventJournal readEvents(const std::filesystem::path& folder);
    // What an interrupted session left behind: the manifest or why it is
    // unusable, the journal, and chunks missing, corrupt or on disk but not
    // listed. Reads only and takes no lock.
    static RecoveryReport inspectRecovery(const std::filesystem::path& folder);
    // Reopens the archive of a session still marked "recording" as its
    // writer, continuing the journal's numbering.
    static std::shared_ptr<SessionArchive> open(const std::filesystem::path& folder);
    // Recovers an interrupted session under the caller's processing lease:
    // finished chunk files the journal describes join the manifest, a torn
    // journal tail is cut after a backup copy is kept, a "recording" or
    // "processing" status becomes "interrupted", and an "archiveRecovered"
    // event records it. Stops before changing anything when listed audio is
    // missing or corrupt. Running it again changes nothing. Returns the
    // inspection made afterwards, with the chunks that could not be recovered.
    static RecoveryReport recover(const std::filesystem::path& folder, ProcessingLease& lease);
    // The same, taking and releasing the processing lease itself (waiting up
    // to a second for it).
    static RecoveryReport recover(const std::filesystem::path& folder);

    // A writer over a finished session (any status but "recording") for
    // work after the recording; the caller holds `lease` for as long as it
    // uses the writer and ends it with releaseLock() or finish().
    static std::shared_ptr<SessionArchive> openForMaintenance(const std::filesystem::path& folder,
                                                              ProcessingLease& lease);
    // Opens a maintenance writer, runs `body` with it and releases it,
    // whether the body returned or threw.
    template <class Body>
    static auto withMaintenanceArchive(const std::filesystem::path& folder, ProcessingLease& lease, Body&& body)
        -> std::invoke_result_t<Body, const std::shared_ptr<SessionArchive>&> {
        const std::shared_ptr<SessionArchive> archive = openForMaintenance(folder, lease);
        struct Release {
            const std::shared_ptr<SessionArchive>& archive;
            ~Release() { archive->releaseLock(); }
        } release{archive};
        return std::forward<Body>(body)(archive);
    }
    // Whether some process holds the session's writer lock.
    static bool isActive(const std::filesystem::path& folder);

    using SpeakerLockBusy = auren::SpeakerLockBusy;
    // Runs `body` on the calling thread under the session's ".speakers.lock",
    // only while `session` still names the folder `identity` recorded: it is
    // checked before the lock is taken and again once it is held. A lock busy
    // until `timeout` throws SpeakerLockBusy.
    template <class Body>
    static auto withVerifiedSpeakerLockAsync(const std::filesystem::path& session,
                                             const SessionFolderIdentity& identity,
                                             std::chrono::nanoseconds timeout, Body&& body)
        -> std::invoke_result_t<Body> {
        VerifiedSpeakerLock held = takeVerifiedSpeakerLock(session, identity, timeout);
        struct Unlock {
            VerifiedSpeakerLock& held;
            ~Unlock() { SessionLockFile::unlockAndClose(std::move(held.lock)); }
        } unlock{held};
        return std::forward<Body>(body)();
    }

private:
    struct VerifiedSpeakerLock {
        UniqueFD lock;
        UniqueFD folder;  // the session folder the lock was taken in, open until the lock is released
    };
    static VerifiedSpeakerLock takeVerifiedSpeakerLock(const std::filesystem::path& session,
                                                       const SessionFolderIdentity& identity,
                                                       std::chrono::nanoseconds timeout);
    // The layout maintenance and recovery demand: "transcripts" and
    // "exports" real folders, the audio folders real folders when present.
    static void requireMaintenanceLayout(const std::filesystem::path& folder);
    // The layout reopening demands: every folder of the layout present and real.
    static void requireSafeLayout(const std::filesystem::path& folder);

private:
    static UniqueFD takeSpeakerLock(const std::filesystem::path& session, std::chrono::nanoseconds timeout);
    static std::shared_ptr<SessionArchive> build(const std::filesystem::path& directory, int folder,
                                                 const std::filesystem::path* rootToSync, const std::string& id, const std::string& name,
                                                 AudioSource source, const std::string& locale,
                                                 SpeechBackend backend);

    void requireOpen() const;
    void replaceManifest(SessionManifest updated);

    // The journal (all called with mutex_ held).
    void journalSynced(BootClock::time_point at);
    void rescheduleJournalFlush();
    void cancelJournalFlush();
    void flushJournalIfDirty(std::uint64_t generation);
    void repairJournalIfNeeded();

    const std::filesystem::path directory_;
    const std::string id_;

    mutable std::mutex mutex_;
    SessionManifest manifest_;
    std::int64_t nextSequence_;
    UniqueFD lockFD_;
    bool closed_ = false;

    JournalSync journalSync_ = JournalSync::everyEvent();
    std::optional<BootClock::time_point> lastJournalSync_;
    bool journalDirty_ = false;
    std::optional<TaskHandle<void>> journalFlushTask_;
    std::optional<BootClock::time_point> journalFlushFailedAt_;
    std::uint64_t journalFlushGeneration_ = 0;
    bool journalNeedsRepair_;
};

}  // namespace auren
