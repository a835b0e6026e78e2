/*
 * Turns a moment into milliseconds for ICU and lets a caller's format write it as UTF-8, or builds
 * such a format from a skeleton.
 */
#include "AurenCore/Dates/DateFormatting.hpp"

#include <chrono>

#include <unicode/unistr.h>

namespace auren::DateFormatting {

UDate moment(Date date) {
    // Floor, not a plain cast, because a cast rounds toward zero: half a millisecond before 1970
    // gives -1 here, where truncation would give 0.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    return static_cast<UDate>(milliseconds.count());
}

std::string formatted(const icu::DateFormat& format, UDate moment) {
    icu::UnicodeString text;
    format.format(moment, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string formatted(const icu::DateFormat& format, Date date) { return formatted(format, moment(date)); }

std::unique_ptr<icu::SimpleDateFormat> bestPatternFormat(icu::DateTimePatternGenerator& generator,
                                                         const char* skeleton, const icu::Locale& locale,
                                                         const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    // One check covers both steps: ICU calls handed a failing status do nothing and leave it
    // failing, so a refused pattern also shows up here.
    if (U_FAILURE(status)) return nullptr;
    format->setCalendar(calendar);  // copies the calendar and its time zone
    return format;
}

}  // namespace auren::DateFormatting
