/*
 * Decides which name a meeting shows and whether that name was given by default or by the user. A
 * stored source wins; otherwise source infers it from the name's text and the imported file's
 * name. Both questions ignore ASCII blanks around a name.
 */
#include "AurenMeeting/Summary/MeetingNaming.hpp"

#include <string>

namespace auren::MeetingNaming {

bool isDefaultName(std::string_view name);

MeetingNameSource source(const std::optional<MeetingNameSource>& stored, std::string_view name,
                         const std::optional<std::string>& importedFileName) {
    if (stored) return *stored;
    if (isDefaultName(name)) return MeetingNameSource::defaultName;
    // The name is not a system one at this point, so without an imported file it counts as the
    // user's.
    if (!importedFileName) return MeetingNameSource::user;
    constexpr std::string_view sourceBlanks = " \t\n\r\v\f";
    const auto first = name.find_first_not_of(sourceBlanks);
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view{}
                                        : name.substr(first, name.find_last_not_of(sourceBlanks) - first + 1);
    const std::string_view file = *importedFileName;
    const auto dot = file.rfind('.');
    // Cuts only the last extension: "notes.v2.m4a" gives "notes.v2". A name whose only dot comes
    // first, such as ".m4a", stays whole.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
    return trimmed == stem ? MeetingNameSource::defaultName : MeetingNameSource::user;
}

namespace {

std::string_view trimmedMeetingName(std::string_view name) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = name.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = name.find_last_not_of(blanks);
    return name.substr(first, last - first + 1);
}

// "YYYY-MM-DD HH:MM" exactly.
bool isMeetingDateTimeText(std::string_view text) {
    // A d stands for one ASCII digit and every other character for itself. Only the shape counts,
    // so a month of 13 passes.
    constexpr std::string_view shape = "dddd-dd-dd dd:dd";
    if (text.size() != shape.size()) return false;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const char expected = shape[index];
        const char c = text[index];
        if (expected == 'd' ? (c < '0' || c > '9') : c != expected) return false;
    }
    return true;
}

}  // namespace

bool isDefaultName(std::string_view name) {
    const std::string_view trimmed = trimmedMeetingName(name);
    if (trimmed == "Meeting" || trimmed == "Imported meeting") return true;
    constexpr std::string_view prefix = "Meeting ";
    return trimmed.starts_with(prefix) && isMeetingDateTimeText(trimmed.substr(prefix.size()));
}

std::string name(const std::string& manifestName, const std::optional<MeetingInfo>& meeting) {
    // Trimming serves the blank test only; the name is returned with its blanks.
    if (meeting && meeting->name && !trimmedMeetingName(*meeting->name).empty()) return *meeting->name;
    return manifestName;
}

}  // namespace auren::MeetingNaming
