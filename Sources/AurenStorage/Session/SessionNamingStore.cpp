/*
 * Reads and rewrites the meeting name inside a session's meeting.json. Reading decodes the file
 * into a typed, version-checked MeetingInfo, while writing edits the raw JSON document, so that
 * keys MeetingInfo does not model survive.
 */
#include "AurenStorage/Session/SessionNamingStore.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Files/VersionedFile.hpp"

namespace auren::SessionNamingStore {

using nlohmann::json;

std::optional<std::string> name(const std::filesystem::path& session, const std::string& sessionID,
                                const SystemEnv& env) {
    const VersionedFile<MeetingInfo> file("meeting.json", 1, meetingInfoByteLimit,
                                          SchemaVersion::DamageMessage::detailed);
    const auto info = file.read(SessionPaths::meetingInfo(session), env);
    if (!info) return std::nullopt;
    // Checked before the name, so another session's file throws even when its name is blank.
    if (info->sessionID != sessionID) {
        throw AurenError::invalidInput("The naming metadata belongs to another meeting.");
    }
    // Trimming only decides blankness: " Plan " comes back with its spaces, "   " gives nothing.
    if (!info->name || Unicode::trimmedWhitespace(*info->name).empty()) return std::nullopt;
    return info->name;
}

void writeLocked(const std::string& name, const MeetingNameSource& source, const std::filesystem::path& session,
                 const MeetingInfo& meeting, const SessionFolderIdentity& identity, const SystemEnv& env) {
    identity.verify(session, env);
    const auto url = SessionPaths::meetingInfo(session);
    const auto stored = AtomicFile::readIfPresent(url, meetingInfoByteLimit, env);
    // Without a stored file, `meeting` is encoded and parsed back, so both cases go on as one JSON
    // document.
    json document = AurenJSON::parse(stored ? *stored : AurenJSON::encode(meeting, true));
    if (!document.is_object()) throw AurenError::invalidInput("The meeting metadata is not a JSON object.");
    document["name"] = name;
    document["nameSource"] = source.rawValue;
    // Encoded before the second identity check, which leaves only the write itself after it.
    const std::string text = AurenJSON::encode(document, true);
    // The folder may have been swapped while the file was read and changed.
    identity.verify(session, env);
    AtomicFile::write(text, url, 0600, env);
}

}  // namespace auren::SessionNamingStore
