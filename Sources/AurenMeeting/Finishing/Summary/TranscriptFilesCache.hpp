#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Whether each listed meeting's transcript files in exports/ are current,
// kept in memory by session id, so that the meeting list can redraw often
// without reading and hashing the files again. Every lookup checks its entry
// against a stamp of the export files, their record, the current transcript
// pointer and the echo files, and against the meeting's title and name (a
// rename changes what the files should say without changing any file).
// Shared by reference between threads: the lock is held only to look up,
// store or filter entries, never while files are read. Nothing is persisted.
class TranscriptFilesCache {
public:
    // What a lookup needs from the rest of the program; tests bind fakes.
    struct Dependencies {
        // SessionExports::filesState.
        std::function<SessionExports::FilesState(const std::filesystem::path& session, const std::string& title,
                                                 const std::optional<std::string>& name)>
            filesState;

        // Reads through the file steps of `env` (which outlives the cache).
        static Dependencies live(const SystemEnv& env);
    };

    explicit TranscriptFilesCache(const SystemEnv& env);
    explicit TranscriptFilesCache(Dependencies dependencies);
    TranscriptFilesCache(const TranscriptFilesCache&) = delete;
    TranscriptFilesCache& operator=(const TranscriptFilesCache&) = delete;

    // The state of the meeting's transcript files: none, current or stale.
    // Never fails (read problems are stale).
    SessionExports::FilesState state(const SessionSummary& of);

    // Drops the entries of every session whose id is not in `ids`.
    void keep(const std::unordered_set<std::string>& ids);

    // The number of entries; for tests.
    std::size_t count() const;

    // The file stamps of exports/transcript.md, .json and .txt,
    // exports/.generated.json and transcripts/current.json, then the echo
    // stamp, joined with vertical bars.
    static std::string stamp(const std::filesystem::path& session);

private:
    struct Entry {
        std::string stamp;
        std::string title;
        SessionExports::FilesState state = SessionExports::FilesState::none;
    };

    Dependencies dependencies_;
    mutable Mutex mutex_;
    std::unordered_map<std::string, Entry> entries_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
