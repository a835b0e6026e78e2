/*
 * Builds a comparison key for a session's speaker data from file stamps.
 */
#include "AurenMeeting/Finishing/Summary/SessionSummarizeCommand.hpp"

#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionSummarizeCommand {

std::string speakerRevision(const std::filesystem::path& session) {
    // Order and separators are part of the value; changing either makes revisions kept from
    // earlier compare as different.
    return MeetingPeopleCache::fileStamp(SessionPaths::head(session)) + '|' +
           MeetingPeopleCache::fileStamp(SessionPaths::edits(session)) + '|' +
           MeetingPeopleCache::recognitionStamp(session);
}

}  // namespace auren::SessionSummarizeCommand
