#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

namespace SessionFiles {

// The largest meeting.json that is read.
inline constexpr std::int64_t meetingInfoByteLimit = 1'048'576;

// The session's meeting settings: meeting.json, or the record inferred from
// the manifest when the file is absent. Refuses a file naming another
// session ("meeting.json belongs to another session."); the storage layer's
// errors (size, link, file type, schema version, damage, I/O) pass through.
// Read through the file layer of `env`.
MeetingInfo meetingInfo(const std::filesystem::path& session, const SessionManifest& manifest,
                        const SystemEnv& env);

}  // namespace SessionFiles

}  // namespace auren
