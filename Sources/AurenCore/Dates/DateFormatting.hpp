#pragma once

#include <memory>
#include <string>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "AurenCore/Base/Date.hpp"

// Dates written through ICU: the moment ICU counts and the text a format
// gives for it.
namespace auren::DateFormatting {

// `date` as ICU counts time: milliseconds since 1970, rounded down (a moment
// just before a day begins stays in the day before).
UDate moment(Date date);

// `moment` (or `date`) written by `format`, as UTF-8.
std::string formatted(const icu::DateFormat& format, UDate moment);
std::string formatted(const icu::DateFormat& format, Date date);

// A format of `generator`'s best pattern for `skeleton` in `locale`, on a
// copy of `calendar` (its time zone too); none when ICU refuses.
std::unique_ptr<icu::SimpleDateFormat> bestPatternFormat(icu::DateTimePatternGenerator& generator,
                                                         const char* skeleton, const icu::Locale& locale,
                                                         const icu::Calendar& calendar);

}  // namespace auren::DateFormatting
