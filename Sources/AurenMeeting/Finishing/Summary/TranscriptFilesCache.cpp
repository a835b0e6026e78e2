/*
 * Answers whether a meeting's exported files are current, working it out again only when something
 * it depends on has changed. A lookup builds a stamp and a title key, compares both with the
 * stored entry, and on a mismatch asks the injected filesState and stores the answer. The mutex
 * guards the map alone, so slow file work in one thread does not hold up another's lookup.
 */
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"

#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

TranscriptFilesCache::Dependencies TranscriptFilesCache::Dependencies::live(const SystemEnv& env) {
    return Dependencies{.filesState = [&env](const std::filesystem::path& session, const std::string& title,
                                             const std::optional<std::string>& name) {
        return SessionExports::filesState(session, title, name, env);
    }};
}

TranscriptFilesCache::TranscriptFilesCache(const SystemEnv& env) : TranscriptFilesCache(Dependencies::live(env)) {}

TranscriptFilesCache::TranscriptFilesCache(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

SessionExports::FilesState TranscriptFilesCache::state(const SessionSummary& of) {
    // Taken before the files are read: if one changes meanwhile, the entry keeps the older stamp
    // and the next lookup misses, rather than keeping an outdated state.
    std::string newStamp = stamp(of.directory);
    const std::string displayTitle = of.displayTitle();
    // The separator keeps pairs apart: "AB" with "C" and "A" with "BC" would otherwise give the
    // same key.
    std::string title = displayTitle + '\x1F' + of.name;
    {
        MutexLock lock(mutex_);
        const auto found = entries_.find(of.id);
        if (found != entries_.end() && found->second.stamp == newStamp && found->second.title == title) {
            return found->second.state;
        }
    }
    const SessionExports::FilesState state = dependencies_.filesState(of.directory, displayTitle, of.name);
    MutexLock lock(mutex_);
    // Two threads may miss on the same id together; both compute, and the later store replaces the
    // earlier.
    entries_.insert_or_assign(of.id, Entry{std::move(newStamp), std::move(title), state});
    return state;
}

void TranscriptFilesCache::keep(const std::unordered_set<std::string>& ids) {
    MutexLock lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return !ids.contains(entry.first); });
}

std::size_t TranscriptFilesCache::count() const {
    MutexLock lock(mutex_);
    return entries_.size();
}

std::string TranscriptFilesCache::stamp(const std::filesystem::path& session) {
    std::string text;
    for (const char* extension : {"md", "json", "txt"}) {
        text += MeetingPeopleCache::fileStamp(SessionPaths::exportFile(extension, session));
        text += '|';
    }
    text += MeetingPeopleCache::fileStamp(SessionPaths::generatedExports(session));
    text += '|';
    text += MeetingPeopleCache::fileStamp(SessionPaths::transcriptPointer(session));
    text += '|';
    text += MeetingPeopleCache::echoStamp(session);
    return text;
}

}  // namespace auren
