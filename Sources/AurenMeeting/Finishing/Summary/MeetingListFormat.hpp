#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListBadge.hpp"

// The texts of the meeting list: day groups, start texts, the detail line,
// durations, people, status badges, changed titles and search. Pure: the
// current date, the calendar (with its time zone) and the locale come in as
// arguments, so equal inputs always give equal texts.
namespace auren::MeetingListFormat {

using Badge = MeetingListBadge;

// One day group: its title and its rows in input order.
struct Group {
    std::string title;
    std::vector<SessionSummary> meetings;

    bool operator==(const Group&) const = default;
};

// "Today", "Yesterday", "This Week" (the seven calendar days up to now),
// else the month and year ("March 2026").
std::string groupTitle(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale);

// One group per day title, in the order of the first row of each; rows keep
// their order, and rows of one title join even when others lie between.
std::vector<Group> groups(const std::vector<SessionSummary>& rows, Date now, const icu::Calendar& calendar,
                          const icu::Locale& locale);

// The start of a row: the time for today and yesterday, weekday and time
// this week, else month and day (with the year when it is not this year).
std::string shortStart(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale);

// The start text, the duration from one second of saved audio and the
// people, joined with " · ".
std::string detailLine(const SessionSummary& row, const std::vector<std::string>& people, Date now,
                       const icu::Calendar& calendar, const icu::Locale& locale);

// "59 s", "12 min", "1 h 02 min"; "0 s" for a value that is not finite.
std::string duration(double seconds);

// "Ann", "Ann and Bo", "Ann, Bo and Cy", "Ann, Bo and 2 others"; absent
// without names.
std::optional<std::string> peopleText(const std::vector<std::string>& names);

// The row's status badges: a running recorder's phase and the work under way
// first (and then nothing more), else its state, deleted audio, speaker
// labels, missing languages and echo left in.
std::vector<Badge> badges(const SessionSummary& row, std::optional<LiveMeetingPhase> livePhase,
                          const std::optional<std::string>& working, bool echoNotRemoved);

// The ids, in row order, of the rows listed in `before` whose shown title
// is no longer the one stored there.
std::vector<std::string> titlesChanged(const std::map<std::string, std::string>& before,
                                       const std::vector<SessionSummary>& rows);

// Whether every word of `query` occurs in the row's titles, name, people or
// generated summary, ignoring case and diacritics. A query without words
// matches every row.
bool matches(const SessionSummary& row, const std::vector<std::string>& people, std::string_view query);

}  // namespace auren::MeetingListFormat
