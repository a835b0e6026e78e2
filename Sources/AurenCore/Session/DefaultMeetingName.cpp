/*
 * Formats a moment with ICU, using a locale and calendar set explicitly, and puts a fixed word
 * before it.
 */
#include "AurenCore/Session/DefaultMeetingName.hpp"

#include <chrono>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "AurenCore/Dates/DateFormatting.hpp"

namespace auren {

std::string defaultMeetingName(Date now, std::string_view timeZone) {
    const icu::Locale posix("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm"), posix, status);
    // An unknown id gives ICU's unknown zone, which has no offset (UTC).
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, posix, status);  // adopts the zone
    std::string text;
    // After an ICU error the text stays empty, and the name is the bare prefix.
    if (U_SUCCESS(status)) {
        // The format takes ownership, hence the release; the calendar carries the time zone, so it
        // must be set before formatting.
        format.adoptCalendar(calendar.release());
        text = DateFormatting::formatted(format, now);
    }
    return "Meeting " + text;
}

}  // namespace auren
