#pragma once

#include <string>

#include <unicode/locid.h>

#include "AurenCore/Base/Date.hpp"

// How History writes a dictation's date for people, in the locale given, in
// the system's time zone (ICU).
namespace auren::HistoryDateText {

// The time of day in the locale's short form ("3:07 PM").
std::string shortTime(Date date, const icu::Locale& locale);

// The full date, "Today" or "Yesterday" where they apply, with the short time
// ("Today at 3:07 PM", "Monday, March 2, 2026 at 9:15 AM").
std::string dateAndTime(Date date, const icu::Locale& locale);

}  // namespace auren::HistoryDateText
