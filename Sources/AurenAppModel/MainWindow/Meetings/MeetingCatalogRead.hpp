#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

class MeetingPeopleCache;
class SessionCatalogCache;
class TranscriptFilesCache;
struct SystemEnv;

// One read of the sessions folder for the Meetings list, off the main
// thread: the catalog's rows with their language work checked, the people
// of each meeting, the meetings whose transcript files are out of date, the
// marked meetings whose exports now match their labels, the post-processing
// progress of the meetings at work, and the free space. The row of a meeting
// being recorded has the length recorded so far as its saved seconds, when
// that is more than its saved audio chunks hold (they are listed every 30 s
// and not at all while no audio comes). It only reads, and
// uses nothing but the caches (which guard themselves) and the values of
// its request.
namespace MeetingCatalogRead {

// What the people store tells a read.
struct People {
    std::map<std::string, std::string> profileNames;
    bool applyRecognition = false;
    std::string ownName;
};

// The reads it is made of; `live` gives the program's, tests bind their own.
struct Dependencies {
    // The catalog's rows, newest first (SessionCatalog::list with the cache).
    std::function<std::vector<SessionSummary>(const std::filesystem::path& root, Date now,
                                              SessionCatalogCache& cache)>
        list;
    // The rows with their pending language work checked.
    std::function<std::vector<SessionSummary>(std::vector<SessionSummary> rows, std::stop_token stop)>
        checkLanguages;
    // The people store's names, whether recognised voices name speakers and
    // the user's own name; an unreadable store gives empty answers.
    std::function<People()> people;
    // Whether a meeting's export files match its labels now.
    std::function<bool(const std::filesystem::path& session, const People& people)> exportsMatchLabels;
    // A processing meeting's progress; nothing when it has none.
    std::function<std::optional<PostProcessingProgress>(const std::filesystem::path& session)> progress;
    // How long a meeting being recorded has recorded so far, by its
    // recorder's clock (status.json); nothing when unknown. Unset: none.
    std::function<std::optional<double>(const std::filesystem::path& session)> recordedSeconds;
    // The free bytes of the volume that holds a folder; nothing when it
    // cannot be measured.
    std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)> freeBytes;
    // The wall clock.
    std::function<Date()> now;

    // The program's: the catalog, the language models, the people store in
    // `supportRoot`'s "Speakers", the export and progress files, statvfs and
    // `env`'s wall clock (`env` outlives the reads).
    static Dependencies live(const SystemEnv& env, const std::filesystem::path& supportRoot);
};

struct Request {
    std::filesystem::path root;
    std::shared_ptr<SessionCatalogCache> catalogCache;
    std::shared_ptr<MeetingPeopleCache> peopleCache;
    // Null when the list was gone: no stale files then.
    std::shared_ptr<TranscriptFilesCache> filesCache;
    // The sessions the app runs operations on (their progress is read).
    std::set<std::string> running;
    // The sessions marked as having exports to rewrite.
    std::set<std::string> pendingExports;
};

struct Result {
    std::vector<SessionSummary> sessions;
    std::map<std::string, std::vector<std::string>> people;
    std::optional<std::int64_t> freeBytes;
    // Finished meetings whose transcript files are out of date.
    std::set<std::string> staleFiles;
    // Marked meetings whose exports match their labels again.
    std::set<std::string> exportsCurrent;
    std::map<std::string, PostProcessingProgress> progress;
};

// The read; the caches are trimmed to the listed sessions. Never throws.
Result run(const Request& request, const Dependencies& dependencies, std::stop_token stop = {});

}  // namespace MeetingCatalogRead

}  // namespace auren
