#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"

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

}  // namespace auren::MeetingNaming
