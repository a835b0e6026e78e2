/*
 * Works out what a meeting is called and which title is shown for it. A name is taken from the
 * meeting record or the manifest, its source is judged as the user's or a default one, and only a
 * default one gives way to a summary's title. currentTitle runs that whole path for a session on
 * disk, while the other public functions cover single steps for callers that already hold the
 * data. Nothing is kept between calls.
 */
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "AurenCore/Session/DefaultMeetingName.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::MeetingNaming {

bool isDefaultName(std::string_view name);

namespace {

// A file name without its extension: the part before the last dot, unless
// that dot starts the name.
std::string_view namingStem(std::string_view file) {
    // "notes.v2.m4a" gives "notes.v2", while ".m4a" and "notes" come back whole. The result is a
    // view into `file`, so it must not outlive that text.
    const auto dot = file.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

MeetingNameSource source(const std::optional<MeetingNameSource>& stored, std::string_view name,
                         const std::optional<std::string>& importedFileName) {
    // A stored source wins even over a name that looks like a default one, so a user who typed
    // "Meeting" keeps it as their own.
    if (stored) return *stored;
    if (isDefaultName(name)) return MeetingNameSource::defaultName;
    if (!importedFileName) return MeetingNameSource::user;
    // With the imported file "Standup.m4a", the name " Standup " still counts as a default one,
    // and "Standup notes" as the user's.
    const std::string trimmed = Unicode::trimmedWhitespace(name);
    return trimmed == namingStem(*importedFileName) ? MeetingNameSource::defaultName : MeetingNameSource::user;
}

namespace {

// "YYYY-MM-DD HH:MM" exactly.
bool isMeetingDateTimeText(std::string_view text) {
    // Here 'd' stands for a digit and every other character for itself. Digits are not held
    // against a calendar, so "2024-99-99 99:99" has the shape too.
    constexpr std::string_view shape = "dddd-dd-dd dd:dd";
    // Equal lengths are what let the loop index both texts without a bounds check.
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
    const std::string trimmed = Unicode::trimmedWhitespace(name);
    // A blank name counts as a default one, so a generated title may take its place.
    if (trimmed.empty() || trimmed == "Meeting" || trimmed == "Imported meeting") return true;
    constexpr std::string_view prefix = "Meeting ";
    return trimmed.starts_with(prefix) && isMeetingDateTimeText(trimmed.substr(prefix.size()));
}

std::string name(const std::string& manifestName, const std::optional<MeetingInfo>& meeting) {
    if (meeting && meeting->name && !Unicode::isBlank(*meeting->name)) return *meeting->name;
    return manifestName;
}

namespace {

// meeting.json when the session has one that reads; nothing otherwise.
std::optional<MeetingInfo> namingMeetingRecord(const std::filesystem::path& session,
                                               const SessionManifest& manifest, const SystemEnv& env) {
    std::error_code error;
    // The status of a link itself is taken, not that of its target, so a dangling link does not
    // count as absent and goes on to the read below.
    const auto status = std::filesystem::symlink_status(SessionPaths::meetingInfo(session), error);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    try {
        return SessionFiles::meetingInfo(session, manifest, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The id the session's current transcript holds; nothing on any failure.
std::optional<std::string> namingTranscriptID(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const std::optional<std::string> current = SessionArchive::currentTranscriptID(session, env);
        if (!current) return std::nullopt;
        // The id comes from the transcript as read, so a transcript that cannot be read yields
        // none and no summary can be matched to it.
        return SessionFiles::transcript(*current, session, env).id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string currentName(const std::filesystem::path& session, const SessionManifest& manifest,
                        const SystemEnv& env) {
    return name(manifest.name, namingMeetingRecord(session, manifest, env));
}

std::string defaultName(const std::string& current, const MeetingNameSource& currentSource, Date createdAt,
                        MeetingOrigin origin, const std::optional<std::string>& importedFileName,
                        std::string_view timeZone) {
    // The blank check matters because a blank name has the default source too, and keeping it
    // would leave the meeting without a name.
    if (currentSource == MeetingNameSource::defaultName && !Unicode::isBlank(current)) return current;
    if (origin == MeetingOrigin::recorded) return defaultMeetingName(createdAt, timeZone);
    // value_or makes a temporary string that namingStem only views; it lives until this statement
    // ends, by which time `stem` holds its own text. A missing file name gives an empty stem.
    const std::string stem = Unicode::trimmedWhitespace(namingStem(importedFileName.value_or("")));
    return stem.empty() ? std::string("Imported meeting") : stem;
}

std::string title(const std::string& name, const MeetingNameSource& source,
                  const std::optional<MeetingSummaryRecord>& summary, const std::optional<std::string>& transcriptID) {
    std::optional<std::string> generated;
    // A summary of an earlier transcript lends no title, and neither does one when the current
    // transcript's id is unknown.
    if (summary && transcriptID && summary->transcriptID == *transcriptID) generated = summary->title;
    return displayTitle(name, source, generated);
}

std::string displayTitle(const std::string& name, const MeetingNameSource& source,
                         const std::optional<std::string>& generatedTitle) {
    // Tested first, so a generated title can never replace a name the user gave.
    if (source.isUser()) return name;
    if (generatedTitle && !generatedTitle->empty()) return *generatedTitle;
    return name;
}

std::optional<std::string> currentTitle(const std::filesystem::path& session, Date now, const SystemEnv& env) {
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Read once, so that the name and its source below come from the same state of the file.
    const std::optional<MeetingInfo> meeting = namingMeetingRecord(session, manifest, env);
    const std::string current = name(manifest.name, meeting);
    // Without a record the manifest's name is shown even when a usable summary has a title. The
    // file name is passed on for imported meetings alone, so a recorded one is never matched
    // against it.
    const MeetingNameSource currentSource =
        meeting ? source(meeting->nameSource, current,
                         meeting->origin == MeetingOrigin::imported ? meeting->importedFileName : std::nullopt)
                : MeetingNameSource::user;
    const std::optional<MeetingSummaryRecord> summary =
        MeetingSummaryStore::readIfUsable(session, manifest.id, now, env);
    return title(current, currentSource, summary, namingTranscriptID(session, env));
}

}  // namespace auren::MeetingNaming
