/*
 * Loads a session's meeting settings from meeting.json, or infers them from the manifest when the
 * file is absent, and rejects a record that names another session.
 */
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"

namespace auren::SessionFiles {

MeetingInfo meetingInfo(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env) {
    const auto data = AtomicFile::readIfPresent(session / "meeting.json", meetingInfoByteLimit, env);
    if (!data) return MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
    MeetingInfo info = SchemaVersion::decode<MeetingInfo>(*data, 1, "meeting.json", SchemaVersion::DamageMessage::plain);
    // A file copied in from another session decodes without error, so its id is compared
    // separately here.
    if (info.sessionID != manifest.id) throw AurenError::invalidInput("meeting.json belongs to another session.");
    return info;
}

}  // namespace auren::SessionFiles
