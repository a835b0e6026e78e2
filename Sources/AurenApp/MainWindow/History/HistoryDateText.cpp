/*
 * Formats a date through ICU for a given locale, either as a short time or as a full date with a
 * short time.
 */
#include "AurenApp/MainWindow/History/HistoryDateText.hpp"

#include <chrono>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace auren::HistoryDateText {

static std::string formattedHistoryDate(icu::DateFormat* format, Date date) {
    // ICU's factory functions can give null; the text is then empty.
    if (format == nullptr) return {};
    // UDate counts milliseconds, so finer parts of the date are cut off.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string shortTime(Date date, const icu::Locale& locale) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    return formattedHistoryDate(format.get(), date);
}

std::string dateAndTime(Date date, const icu::Locale& locale) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kFullRelative, icu::DateFormat::kShort, locale));
    return formattedHistoryDate(format.get(), date);
}

}  // namespace auren::HistoryDateText
