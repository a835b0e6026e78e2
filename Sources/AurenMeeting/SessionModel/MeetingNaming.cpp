/*
 * Decides whether a meeting's name was given by the system or by a user, and which name to show.
 * source relies on isDefaultName, which in turn checks the date and time form character by
 * character.
 */
#include "AurenMeeting/SessionModel/MeetingNaming.hpp"

#include <string>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::MeetingNaming {

bool isDefaultName(std::string_view name);

MeetingNameSource source(const std::optional<MeetingNameSource>& stored, std::string_view name,
                         const std::optional<std::string>& importedFileName) {
    if (stored) return *stored;
    if (isDefaultName(name)) return MeetingNameSource::defaultName;
    if (!importedFileName) return MeetingNameSource::user;
    const std::string trimmed = Unicode::trimmedWhitespace(name);
    const std::string_view file = *importedFileName;
    const auto dot = file.rfind('.');
    // Cuts at the last dot only: "call.v2.wav" gives "call.v2". A name with no dot, or with its
    // only dot in front such as ".wav", is kept whole.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
    return trimmed == stem ? MeetingNameSource::defaultName : MeetingNameSource::user;
}

namespace {

// "YYYY-MM-DD HH:MM" exactly.
bool isMeetingDateTimeText(std::string_view text) {
    constexpr std::string_view shape = "dddd-dd-dd dd:dd";
    // Equal lengths keep text[index] within bounds below.
    if (text.size() != shape.size()) return false;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const char expected = shape[index];
        const char c = text[index];
        // Checks digits, not calendar ranges, so "2024-99-99 99:99" passes too.
        if (expected == 'd' ? (c < '0' || c > '9') : c != expected) return false;
    }
    return true;
}

}  // namespace

bool isDefaultName(std::string_view name) {
    const std::string trimmed = Unicode::trimmedWhitespace(name);
    if (trimmed.empty() || trimmed == "Meeting" || trimmed == "Imported meeting") return true;
    constexpr std::string_view prefix = "Meeting ";
    // The prefix test comes first because substr throws when its start lies past the end.
    return trimmed.starts_with(prefix) && isMeetingDateTimeText(trimmed.substr(prefix.size()));
}

std::string name(const std::string& manifestName, const std::optional<MeetingInfo>& meeting) {
    if (meeting && meeting->name && !Unicode::isBlank(*meeting->name)) return *meeting->name;
    return manifestName;
}

}  // namespace auren::MeetingNaming
