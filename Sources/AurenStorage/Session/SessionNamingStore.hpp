#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenStorage/Session/SessionFolderIdentity.hpp"

namespace auren {

// The meeting name kept in a session's meeting.json. Writers serialise on
// the session's speaker lock (SessionArchive::withVerifiedSpeakerLockAsync)
// and touch only "name" and "nameSource"; every other key stays as it was.
// Readers take no lock: the file is only ever replaced whole.
namespace SessionNamingStore {

// The largest meeting.json that is read.
inline constexpr std::int64_t meetingInfoByteLimit = 1'048'576;

// The stored name unchanged, or nothing when meeting.json is missing or its
// name is absent or blank. The file must belong to `sessionID` ("The naming
// metadata belongs to another meeting."); a newer or damaged file is refused
// as every schema-versioned file is.
std::optional<std::string> name(const std::filesystem::path& session, const std::string& sessionID,
                                const SystemEnv& env);

// Stores `name` (as given, untrimmed) and `source` in meeting.json, starting
// from `meeting` when the file does not exist yet. The caller holds the
// speaker lock. Refuses to write once `session` names another folder than
// `identity`, before reading and again right before publishing; a file
// whose top level is not an object is "The meeting metadata is not a JSON
// object.". A refused write leaves meeting.json as it was.
void writeLocked(const std::string& name, const MeetingNameSource& source, const std::filesystem::path& session,
                 const MeetingInfo& meeting, const SessionFolderIdentity& identity,
                 const SystemEnv& env);

}  // namespace SessionNamingStore

}  // namespace auren
