#pragma once

#include <memory>
#include <string>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"

// The history's records grouped into days, with the title shown above each
// day. Days are those of the calendar passed in, in that calendar's time zone;
// titles are formatted for the locale passed in.
namespace auren::HistoryDay {

struct Group {
    std::string title;
    std::vector<DictationRecord> records;

    bool operator==(const Group&) const = default;
};

// "Today", "Yesterday", else the weekday, month and day ("Tuesday, March 5"),
// with the year when it is not the year of `now` ("Friday, March 5, 2021").
std::string title(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale);

// Records newest first (equal dates: the later-listed record first), cut into
// days, newest day first. No records give no groups.
std::vector<Group> groups(const std::vector<DictationRecord>& records, Date now, const icu::Calendar& calendar,
                          const icu::Locale& locale);

// The user's calendar for `locale`, in the system's time zone.
std::unique_ptr<icu::Calendar> currentCalendar(const icu::Locale& locale = icu::Locale::getDefault());

}  // namespace auren::HistoryDay
