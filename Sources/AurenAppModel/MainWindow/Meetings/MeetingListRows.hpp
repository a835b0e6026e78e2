#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {

// One row of the Meetings list: a day group's header, or one meeting.
struct MeetingListRow {
    // The day group's title; empty for a meeting row.
    std::string groupTitle;
    // The meeting; nothing for a group row.
    std::optional<SessionSummary> meeting;

    bool isGroup() const noexcept { return !meeting.has_value(); }
    bool operator==(const MeetingListRow&) const = default;
};

// What the Meetings list shows of the last catalog read, as pure decisions:
// the meetings a search keeps, the day-grouped rows, the empty-state and
// footer texts and the announcement of a selection.
namespace MeetingListRows {

// People per session ID.
using People = std::map<std::string, std::vector<std::string>>;

// The sessions every word of `query` finds (in their title, name, people or
// generated summary, ignoring case and diacritics), in their order.
std::vector<SessionSummary> shown(const std::vector<SessionSummary>& sessions, const People& people,
                                  std::string_view query);

// For each day group of `shown` (in the order of its first meeting), its
// header followed by its meetings in their order.
std::vector<MeetingListRow> rows(const std::vector<SessionSummary>& shown, Date now, const icu::Calendar& calendar,
                                 const icu::Locale& locale);

// The session ID of each row, nothing for a group row.
MeetingSelection::Rows ids(const std::vector<MeetingListRow>& rows);

// The session IDs of the meeting rows, top to bottom.
std::vector<std::string> meetingIDs(const std::vector<MeetingListRow>& rows);

// The first row showing the meeting `sessionID`.
std::optional<int> rowIndex(const std::vector<MeetingListRow>& rows, const std::string& sessionID);

// "No meetings match “<query>”."
std::string noMatchText(std::string_view query);

// "Meetings use <bytes of every session> · <free> free", without the part
// from " · " on when the free space is not known.
std::string footer(const std::vector<SessionSummary>& sessions, std::optional<std::int64_t> freeBytes);

// "<count> meetings selected" for two or more; nothing for fewer.
std::optional<std::string> selectionAnnouncement(std::size_t count);

}  // namespace MeetingListRows

}  // namespace auren
