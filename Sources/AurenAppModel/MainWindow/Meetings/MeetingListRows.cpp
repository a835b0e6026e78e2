/*
 * Turns the sessions of a catalog read into what the list displays. The sessions go through
 * `shown` for the search, then `rows` for the day groups, and the row lookups work on that result.
 * The footer takes whichever sessions it is given, so its total follows the search only if it is
 * passed the filtered ones.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingListRows.hpp"

#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"

namespace auren::MeetingListRows {

std::vector<SessionSummary> shown(const std::vector<SessionSummary>& sessions, const People& people,
                                  std::string_view query) {
    // A lasting empty list lets the choice below refer to either side without copying the names.
    static const std::vector<std::string> nobody;
    std::vector<SessionSummary> kept;
    for (const auto& session : sessions) {
        const auto found = people.find(session.id);
        if (MeetingListFormat::matches(session, found == people.end() ? nobody : found->second, query)) {
            kept.push_back(session);
        }
    }
    return kept;
}

std::vector<MeetingListRow> rows(const std::vector<SessionSummary>& shown, Date now, const icu::Calendar& calendar,
                                 const icu::Locale& locale) {
    std::vector<MeetingListRow> made;
    for (auto& group : MeetingListFormat::groups(shown, now, calendar, locale)) {
        // Groups of two and one meetings give five rows: header, meeting, meeting, header,
        // meeting.
        made.push_back(MeetingListRow{group.title, std::nullopt});
        for (auto& meeting : group.meetings) made.push_back(MeetingListRow{{}, std::move(meeting)});
    }
    return made;
}

MeetingSelection::Rows ids(const std::vector<MeetingListRow>& rows) {
    MeetingSelection::Rows made;
    made.reserve(rows.size());
    // Positions are kept: a header followed by A and B gives nothing, A, B here, but just A, B
    // from `meetingIDs`. Indices into the two are therefore not interchangeable.
    for (const auto& row : rows) {
        made.push_back(row.meeting ? std::optional<std::string>(row.meeting->id) : std::nullopt);
    }
    return made;
}

std::vector<std::string> meetingIDs(const std::vector<MeetingListRow>& rows) {
    std::vector<std::string> made;
    for (const auto& row : rows) {
        if (row.meeting) made.push_back(row.meeting->id);
    }
    return made;
}

std::optional<int> rowIndex(const std::vector<MeetingListRow>& rows, const std::string& sessionID) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // Headers count towards the index, so the first meeting below the first header is row 1.
        if (rows[index].meeting && rows[index].meeting->id == sessionID) return static_cast<int>(index);
    }
    return std::nullopt;
}

std::string noMatchText(std::string_view query) {
    return "No meetings match \u201C" + std::string(query) + "\u201D.";
}

std::string footer(const std::vector<SessionSummary>& sessions, std::optional<std::int64_t> freeBytes) {
    std::int64_t used = 0;
    // Sizes of zero or less add nothing: 5, -1 and 3 bytes make 8.
    for (const auto& session : sessions) used += session.bytes > 0 ? session.bytes : 0;
    std::string text = "Meetings use " + MeetingFormat::gigabytes(used);
    if (freeBytes) text += " \u00B7 " + MeetingFormat::gigabytes(*freeBytes) + " free";
    return text;
}

std::optional<std::string> selectionAnnouncement(std::size_t count) {
    if (count < 2) return std::nullopt;
    return std::to_string(count) + " meetings selected";
}

}  // namespace auren::MeetingListRows
