/*
 * Answers who the people of a meeting are from memory while a key built from file stamps stays the
 * same, and otherwise loads the speaker labels anew. A lookup builds the key, compares it under
 * the lock with the session's one entry, and on a miss loads without the lock and stores the
 * answer under that earlier key. The stamps are plain text meant for equality tests.
 */
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySource.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// "<name>=<file stamp>" for each file, joined with commas.
std::string peopleCacheStampList(const std::vector<std::filesystem::path>& files) {
    std::string list;
    for (const std::filesystem::path& file : files) {
        if (!list.empty()) list += ',';
        list += file.filename().string();
        list += '=';
        list += MeetingPeopleCache::fileStamp(file);
    }
    return list;
}

}  // namespace

// The loader holds only a reference to `env`, so `env` must outlive the cache and any copy of
// these dependencies.
MeetingPeopleCache::Dependencies MeetingPeopleCache::Dependencies::live(const SystemEnv& env) {
    return Dependencies{
        .loadSnapshot =
            [env = std::cref(env)](const std::filesystem::path& session,
                                   const std::map<std::string, std::string>& profileNames, bool applyRecognition) {
                return SpeakerSessionSnapshot::loadHere(session, profileNames, applyRecognition, env.get());
            },
        .people = &MeetingSummarySource::people,
    };
}

// Nanoseconds are not padded: 12 s and 5 ns give "12.5", so a stamp cannot be read back as a
// decimal time. Inode and change time help tell apart a file replaced by one of equal size and
// modification time.
std::string MeetingPeopleCache::FileStatus::stamp() const {
    return std::to_string(device) + ':' + std::to_string(inode) + ':' + std::to_string(size) + ':' +
           std::to_string(modifiedSeconds) + '.' + std::to_string(modifiedNanoseconds) + ':' +
           std::to_string(changedSeconds) + '.' + std::to_string(changedNanoseconds);
}

MeetingPeopleCache::MeetingPeopleCache(const SystemEnv& env) : MeetingPeopleCache(Dependencies::live(env)) {}

MeetingPeopleCache::MeetingPeopleCache(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::vector<std::string> MeetingPeopleCache::people(const SessionSummary& of,
                                                    const std::map<std::string, std::string>& profileNames,
                                                    bool applyRecognition) {
    if (!of.labelsReadyAt) return {};
    // Made before anything is loaded: if a file changes during the load, the entry keeps the older
    // key and the next lookup loads again. A key made afterwards could tie an old answer to the
    // new files.
    std::string newKey = key(of, profileNames, applyRecognition);
    {
        MutexLock lock(mutex_);
        const auto found = entries_.find(of.id);
        if (found != entries_.end() && found->second.key == newKey) return found->second.people;
    }
    std::vector<std::string> names;
    try {
        const SpeakerSessionSnapshot snapshot =
            dependencies_.loadSnapshot(of.directory, profileNames, applyRecognition);
        if (!snapshot.transcriptChanged && snapshot.projection) names = dependencies_.people(*snapshot.projection);
    } catch (const std::exception&) {
        return {};  // not cached: the next lookup tries again
    }
    MutexLock lock(mutex_);
    // Replaces any answer stored under the session's former key, so old keys do not pile up.
    // `names` is copied because it is also returned.
    entries_.insert_or_assign(of.id, Entry{std::move(newKey), names});
    return names;
}

void MeetingPeopleCache::keep(const std::unordered_set<std::string>& ids) {
    MutexLock lock(mutex_);
    // No other method removes entries, so a session gone from the list stays in memory until this
    // runs without its id.
    std::erase_if(entries_, [&](const auto& entry) { return !ids.contains(entry.first); });
}

std::size_t MeetingPeopleCache::count() const {
    MutexLock lock(mutex_);
    return entries_.size();
}

std::string MeetingPeopleCache::fileStamp(const std::filesystem::path& file) {
    struct stat status {};
    // "-" has no colon and so equals no real stamp; creating or deleting the file therefore
    // changes the key.
    if (::lstat(file.c_str(), &status) != 0) return "-";
    return FileStatus{
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::int64_t>(status.st_size),
        .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
        .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
        .changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec),
        .changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec),
    }
        .stamp();
}

std::string MeetingPeopleCache::recognitionStamp(const std::filesystem::path& session) {
    // Paths are collected and sorted first because a directory listing has no set order; unsorted,
    // an unchanged folder could give another stamp and a needless reload.
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator listing(SessionPaths::recognitionDirectory(session), error);
    if (error) return "-";
    for (auto it = listing; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return "-";
        entries.push_back(it->path());
    }
    // Byte order of UTF-8 names is the order of their Unicode scalar values.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return peopleCacheStampList(entries);
}

std::string MeetingPeopleCache::echoStamp(const std::filesystem::path& session) {
    // The mask is listed whether or not it exists, so a session without echo files gives
    // "mask.json=-".
    std::vector<std::filesystem::path> files{SessionPaths::echoMask(session)};
    for (std::filesystem::path& frames : EchoMaskStore::framesFiles(session)) files.push_back(std::move(frames));
    return peopleCacheStampList(files);
}

std::string MeetingPeopleCache::key(const SessionSummary& session,
                                    const std::map<std::string, std::string>& profileNames, bool applyRecognition) {
    const std::filesystem::path& folder = session.directory;
    // Ann under a1 and Bo under b2 give "a1=Ann", U+001F, "b2=Bo"; an empty map gives an empty
    // text.
    std::string names;
    for (const auto& [id, name] : profileNames) {  // a std::map: by id in byte order
        if (!names.empty()) names += '\x1F';
        names += id;
        names += '=';
        names += name;
    }
    // The names go last, so a "|" inside a name cannot shift another field.
    return session.transcriptID.value_or("-") + '|' + session.runID.value_or("-") + '|' +
           fileStamp(SessionPaths::head(folder)) + '|' + fileStamp(SessionPaths::edits(folder)) + '|' +
           recognitionStamp(folder) + '|' + echoStamp(folder) + '|' + (applyRecognition ? "r" : "-") + '|' + names;
}

}  // namespace auren
