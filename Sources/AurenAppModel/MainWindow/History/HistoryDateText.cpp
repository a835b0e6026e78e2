/*
 * Builds an ICU formatter for the given locale on each call and writes the date with it through
 * one shared helper.
 */
#include "AurenAppModel/MainWindow/History/HistoryDateText.hpp"

#include <chrono>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "AurenCore/Dates/DateFormatting.hpp"

namespace auren::HistoryDateText {

// ICU's create functions can return null; the text is then empty.
static std::string formattedHistoryDate(icu::DateFormat* format, Date date) {
    if (format == nullptr) return {};
    return DateFormatting::formatted(*format, date);
}

std::string shortTime(Date date, const icu::Locale& locale) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    return formattedHistoryDate(format.get(), date);
}

std::string dateAndTime(Date date, const icu::Locale& locale) {
    // The relative style puts words such as "Today" in place of the date for nearby days; the time
    // keeps its short form.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kFullRelative, icu::DateFormat::kShort, locale));
    return formattedHistoryDate(format.get(), date);
}

}  // namespace auren::HistoryDateText
