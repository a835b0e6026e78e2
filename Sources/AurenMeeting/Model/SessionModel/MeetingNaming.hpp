#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Session/MeetingOrigin.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren::MeetingNaming {

// Where a meeting's name came from: the stored source when there is one;
// else "default" for a default name; else, for an imported meeting, "default"
// when the trimmed name is the file's name without its extension; else "user".
MeetingNameSource source(const std::optional<MeetingNameSource>& stored, std::string_view name,
                         const std::optional<std::string>& importedFileName);

// Whether a name, trimmed, is one the system gives meetings by itself:
// "Meeting", "Imported meeting", or "Meeting YYYY-MM-DD HH:MM".
bool isDefaultName(std::string_view name);

// The meeting's current display name: the meeting record's name when there
// is a record and its name is not blank (given back untrimmed), else the
// manifest's name.
std::string name(const std::string& manifestName, const std::optional<MeetingInfo>& meeting);

// `name` with the session's meeting.json, read now through the file layer
// of `env`; a meeting.json that cannot be read counts as none. Never throws.
std::string currentName(const std::filesystem::path& session, const SessionManifest& manifest,
                        const SystemEnv& env);

// The name a meeting goes back to when the user clears its name: the current
// name itself when it is a default one ("default" source) and not blank;
// else, for a recorded meeting, "Meeting yyyy-MM-dd HH:mm" of its start in
// `timeZone`; for an imported one, the file's name without its extension,
// trimmed, or "Imported meeting" when that leaves nothing.
std::string defaultName(const std::string& current, const MeetingNameSource& currentSource, Date createdAt,
                        MeetingOrigin origin, const std::optional<std::string>& importedFileName,
                        std::string_view timeZone);

// The title to show: a name the user gave always; otherwise the summary's
// title when the summary was made from transcript `transcriptID` and its
// title is not empty; otherwise the name.
std::string title(const std::string& name, const MeetingNameSource& source,
                  const std::optional<MeetingSummaryRecord>& summary, const std::optional<std::string>& transcriptID);

// The same rule with the generated title given directly.
std::string displayTitle(const std::string& name, const MeetingNameSource& source,
                         const std::optional<std::string>& generatedTitle);

// The title a session folder shows now, read without locks: its name
// (meeting.json first), the name's source ("user" without a usable
// meeting.json) and a usable summary of the current transcript. Nothing only
// when the manifest cannot be read; every other failure means less is known.
// Never throws. The summary is judged at `now`, read through `env`.
std::optional<std::string> currentTitle(const std::filesystem::path& session, Date now, const SystemEnv& env);

}  // namespace auren::MeetingNaming
