/*
 * Sorts dictations into calendar days, newest first, and gives each day a heading: "Today",
 * "Yesterday" or a date in the locale's own pattern. Both title and groups work through a Titler,
 * which fixes the days of now and yesterday when it is built and then compares each moment's day
 * key with them. The calendar passed in decides where a day begins and ends. The Titler moves its
 * own copy of that calendar from moment to moment, so its methods set the time before reading a
 * field.
 */
#include "AurenCore/Dictation/HistoryDay.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <numeric>
#include <optional>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "AurenCore/Dates/DateFormatting.hpp"

namespace auren::HistoryDay {

namespace {

// The calendar day a moment falls in: era, year, month and day of month.
using DayKey = std::array<int32_t, 4>;

// The era is part of the key because year numbers repeat across eras in some calendars. ICU calls
// do nothing once the status holds an error, so one check after the four reads is enough.
std::optional<DayKey> dayKey(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const DayKey key{calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status),
                     calendar.get(UCAL_MONTH, status), calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return key;
}

// Titles against one `now`, with the formatters made once.
class Titler {
public:
    // Works on a clone because setTime and add change the calendar, and the caller's must stay as
    // it is.
    Titler(Date now, const icu::Calendar& calendar, const icu::Locale& locale)
        : calendar_(calendar.clone()), locale_(locale) {
        if (!calendar_) return;
        today_ = keyOf(DateFormatting::moment(now));
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(DateFormatting::moment(now), status);
        // The year has to be read before the step back: on 1 January the add below moves the
        // calendar into the previous year.
        nowYear_ = calendar_->get(UCAL_YEAR, status);
        // Steps back by a calendar day rather than 24 hours, so days of 23 or 25 hours at a clock
        // change still give the right date.
        calendar_->add(UCAL_DATE, -1, status);
        if (U_SUCCESS(status)) yesterday_ = dayKey(*calendar_);
    }

    std::optional<DayKey> keyOf(UDate moment) {
        if (!calendar_) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        if (U_FAILURE(status)) return std::nullopt;
        return dayKey(*calendar_);
    }

    std::string title(Date date) {
        const UDate moment = DateFormatting::moment(date);
        const auto key = keyOf(moment);
        // The test of key matters: two absent optionals compare equal, and a failed lookup would
        // otherwise be titled "Today".
        if (key && key == today_) return "Today";
        if (key && key == yesterday_) return "Yesterday";
        if (!calendar_) return {};

        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        const bool sameYear = calendar_->get(UCAL_YEAR, status) == nowYear_;
        // A reference to the cached slot, so each of the two patterns is built at most once
        // however many titles are asked for.
        auto& format = sameYear ? thisYear_ : otherYear_;
        if (!format) format = makeFormat(sameYear ? "EEEEMMMMd" : "EEEEMMMMdyyyy");
        if (!format) return {};
        return DateFormatting::formatted(*format, moment);
    }

private:
    // Dereferences calendar_, so it may be called only after title has checked it. A null result
    // makes the title empty, and the next call tries again.
    std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char* skeleton) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale_, status));
        if (U_FAILURE(status) || !generator) return nullptr;
        return DateFormatting::bestPatternFormat(*generator, skeleton, locale_, *calendar_);
    }

    std::unique_ptr<icu::Calendar> calendar_;
    icu::Locale locale_;
    std::optional<DayKey> today_;
    std::optional<DayKey> yesterday_;
    int32_t nowYear_ = 0;
    std::unique_ptr<icu::SimpleDateFormat> thisYear_;
    std::unique_ptr<icu::SimpleDateFormat> otherYear_;
};

}  // namespace

std::string title(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale) {
    return Titler(now, calendar, locale).title(date);
}

std::vector<Group> groups(const std::vector<DictationRecord>& records, Date now, const icu::Calendar& calendar,
                          const icu::Locale& locale) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions instead of the records themselves. For equal dates the record later in the
    // list comes first, which also leaves no ties for the unstable std::sort to order freely.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (records[a].date != records[b].date) return records[a].date > records[b].date;
        return a > b;
    });

    Titler titler(now, calendar, locale);
    std::vector<Group> result;
    std::optional<DayKey> currentDay;
    for (const std::size_t index : order) {
        const DictationRecord& record = records[index];
        const auto day = titler.keyOf(DateFormatting::moment(record.date));
        // Sorting has put records of one day next to each other, so comparing with the last
        // group's day is enough. A record whose day cannot be told starts a group of its own.
        if (!result.empty() && day && day == currentDay) {
            result.back().records.push_back(record);
            continue;
        }
        result.push_back({titler.title(record.date), {record}});
        currentDay = day;
    }
    return result;
}

// Returns null when ICU cannot make a calendar, so callers must check before passing it to title
// or groups, which take a reference.
std::unique_ptr<icu::Calendar> currentCalendar(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

}  // namespace auren::HistoryDay
