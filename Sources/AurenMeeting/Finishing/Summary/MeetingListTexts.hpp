#pragma once

#include <memory>
#include <string>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The date texts of the meeting list against one `now`, calendar and
// locale, for a whole list at a time: the calendar is copied and each date
// format made once, so that the texts of many rows cost little more than
// their formatting. Gives the same texts as `MeetingListFormat`'s
// `groupTitle`, `shortStart` and `detailLine`. Not for sharing between
// threads.
class MeetingListTexts {
public:
    MeetingListTexts(Date now, const icu::Calendar& calendar, const icu::Locale& locale);
    ~MeetingListTexts();
    MeetingListTexts(MeetingListTexts&&) noexcept;
    MeetingListTexts& operator=(MeetingListTexts&&) noexcept;

    std::string groupTitle(Date date);
    std::string shortStart(Date date);
    std::string detailLine(const SessionSummary& row, const std::vector<std::string>& people);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace auren
