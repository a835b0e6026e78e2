#pragma once

#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// The name a meeting gets when none is typed: "Meeting " followed by `now` as
// "yyyy-MM-dd HH:mm" (24-hour clock, zero-padded) in the IANA time zone
// `timeZone`, always in the en_US_POSIX locale and the Gregorian calendar,
// whatever the process's default locale or calendar. An unknown zone counts
// as UTC. Meeting starts and meeting names both take their default from here.
std::string defaultMeetingName(Date now, std::string_view timeZone);

}  // namespace auren
