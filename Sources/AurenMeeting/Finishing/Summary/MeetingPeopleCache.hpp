#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The people of each listed meeting, kept in memory by session id, so that
// the meeting list can redraw often without loading every meeting's speaker
// labels again. Every lookup checks its entry against the people key, made
// from the file status of each file the answer depends on (a few lstat calls
// and two small folder listings); any edit, relabel, voice match or echo
// change, a changed name of a person or a change of whether recognised
// people are applied makes a new key, and the answer is worked out again.
// Shared by reference between threads: the lock is held only to look up,
// store or filter entries, never while files are read, so two callers may
// work out the same answer at once (the later store wins). Nothing is
// persisted. The static stamps hold no state and serve elsewhere as cheap
// change keys over the same files.
class MeetingPeopleCache {
public:
    // What a lookup needs from the rest of the program; tests bind fakes.
    struct Dependencies {
        // SpeakerSessionSnapshot::loadHere (a list loads meeting after meeting).
        std::function<SpeakerSessionSnapshot(const std::filesystem::path& session,
                                             const std::map<std::string, std::string>& profileNames,
                                             bool applyRecognition)>
            loadSnapshot;
        // MeetingSummarySource::people.
        std::function<std::vector<std::string>(const SpeakerProjection&)> people;

        // The live ones, reading the meeting through the file layer of `env`.
        static Dependencies live(const SystemEnv& env);
    };

    // The file status a stamp is made of.
    struct FileStatus {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;

        // "<device>:<inode>:<size>:<mtime s>.<mtime ns>:<ctime s>.<ctime ns>",
        // all in decimal without leading zeros.
        std::string stamp() const;
    };

    // The live dependencies of `env`.
    explicit MeetingPeopleCache(const SystemEnv& env);
    explicit MeetingPeopleCache(Dependencies dependencies);
    MeetingPeopleCache(const MeetingPeopleCache&) = delete;
    MeetingPeopleCache& operator=(const MeetingPeopleCache&) = delete;

    // The display names of the meeting's people, those who talked longest
    // first. Empty, and nothing cached, when the meeting has no finished
    // speaker labels; empty, and cached, when its labels belong to an older
    // transcript or it has no speaker view; empty, and nothing cached, when
    // its speaker labels cannot be loaded, so the next call tries again.
    // Never fails.
    std::vector<std::string> people(const SessionSummary& of, const std::map<std::string, std::string>& profileNames,
                                    bool applyRecognition);

    // Drops the entries of every session whose id is not in `ids`.
    void keep(const std::unordered_set<std::string>& ids);

    // The number of entries; for tests.
    std::size_t count() const;

    // The file stamp of `file` (a symbolic link is not followed), or "-"
    // when its status cannot be read.
    static std::string fileStamp(const std::filesystem::path& file);

    // "<name>=<file stamp>" for every entry of speakers/recognition/ (hidden
    // names too), sorted by name and joined with commas; "" for an empty
    // folder, "-" when it cannot be listed.
    static std::string recognitionStamp(const std::filesystem::path& session);

    // "mask.json=<file stamp>" and then "<name>=<file stamp>" for each echo
    // frames file by name, joined with commas.
    static std::string echoStamp(const std::filesystem::path& session);

    // transcript ID | run ID | speakers/head.json's stamp | speakers/edits.jsonl's
    // stamp | recognition stamp | echo stamp | "r" or "-" for applyRecognition |
    // "<person id>=<name>" pairs by id, joined with U+001F. An absent ID is "-".
    static std::string key(const SessionSummary& session, const std::map<std::string, std::string>& profileNames,
                           bool applyRecognition);

private:
    struct Entry {
        std::string key;
        std::vector<std::string> people;
    };

    Dependencies dependencies_;
    mutable Mutex mutex_;
    std::unordered_map<std::string, Entry> entries_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
