/*
 * Turns meeting dates into day titles, start texts and detail lines, all measured against one
 * fixed `now`. Construction works out today, yesterday and the start of the week; a later date is
 * placed among these by comparison, and that choice picks a fixed word or a format template. Month
 * titles and formatters are made on first need and kept. The one calendar copy is scratch space,
 * set to a new moment before each use, so even asking for a text changes the object.
 */
#include "AurenMeeting/Finishing/Summary/MeetingListTexts.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "AurenCore/Dates/DateFormatting.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

namespace auren {

namespace {

enum class MeetingListDay { today, yesterday, thisWeek, other };

// A stretch of time [start, end) in milliseconds: a calendar day or month.
struct MeetingListSpan {
    UDate start = 0;
    UDate end = 0;

    bool contains(UDate moment) const { return start <= moment && moment < end; }
};

// Day titles and start texts against one `now`, with one calendar copy and
// each formatter made once. Days and months are spans of time, so a row
// costs a few comparisons; the calendar works once a day or month.
class MeetingListDays {
public:
    MeetingListDays(Date now, const icu::Calendar& calendar, const icu::Locale& locale)
        : calendar_(calendar.clone()), locale_(locale), now_(now) {
        // Without a calendar copy the spans stay empty, so `day` answers other for every date and
        // the date texts come out empty.
        if (!calendar_) return;
        const UDate moment = DateFormatting::moment(now);
        today_ = span(moment, UCAL_DATE);
        // `span` leaves the calendar at another moment, so it is set to `now` again before the
        // year is read and a day taken off.
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        nowYear_ = calendar_->get(UCAL_YEAR, status);
        calendar_->add(UCAL_DATE, -1, status);
        const UDate dayBefore = calendar_->getTime(status);
        if (U_SUCCESS(status)) yesterday_ = span(dayBefore, UCAL_DATE);
        // Six calendar days back from the start of now's day.
        if (!today_) return;
        status = U_ZERO_ERROR;
        // With `now` on Wednesday 18 March this gives Thursday 12 March 00:00, so the week is
        // seven calendar days, today included.
        calendar_->setTime(today_->start, status);
        calendar_->add(UCAL_DATE, -6, status);
        const UDate start = calendar_->getTime(status);
        if (U_SUCCESS(status)) weekStart_ = start;
    }

    MeetingListDay day(Date date) const {
        const UDate moment = DateFormatting::moment(date);
        if (today_ && today_->contains(moment)) return MeetingListDay::today;
        if (yesterday_ && yesterday_->contains(moment)) return MeetingListDay::yesterday;
        // The test against `now_` keeps later dates out: tomorrow also lies after the week's
        // start, but counts as other.
        if (weekStart_ && moment >= *weekStart_ && date < now_) return MeetingListDay::thisWeek;
        return MeetingListDay::other;
    }

    std::string title(Date date) {
        switch (day(date)) {
            case MeetingListDay::today: return "Today";
            case MeetingListDay::yesterday: return "Yesterday";
            case MeetingListDay::thisWeek: return "This Week";
            case MeetingListDay::other: break;
        }
        if (!calendar_) return {};
        const UDate moment = DateFormatting::moment(date);
        if (lastMonth_ < months_.size() && months_[lastMonth_].first.contains(moment)) {
            return months_[lastMonth_].second;
        }
        for (std::size_t i = 0; i < months_.size(); ++i) {
            if (!months_[i].first.contains(moment)) continue;
            lastMonth_ = i;
            return months_[i].second;
        }
        std::string text = format(moment, "MMMMyyyy");
        // A month whose span cannot be worked out is not kept, so its title is formatted again for
        // the next row.
        if (const auto month = span(moment, UCAL_MONTH)) {
            lastMonth_ = months_.size();
            months_.emplace_back(*month, text);
        }
        return text;
    }

    // The start text of `date` from the template the table of start texts
    // gives its day and year.
    std::string start(Date date, bool detailed) {
        const UDate moment = DateFormatting::moment(date);
        switch (day(date)) {
            case MeetingListDay::today:
            // "j" asks ICU for the hour in the locale's own cycle, such as 15:05 or 3:05 PM.
            case MeetingListDay::yesterday: return format(moment, "jmm");
            case MeetingListDay::thisWeek: return format(moment, detailed ? "EEEEjmm" : "EEEjmm");
            case MeetingListDay::other: break;
        }
        // Dates of the past week never get here: on 3 January a row of 31 December still shows
        // weekday and time, while one of 20 December shows its year.
        if (sameYearAsNow(moment)) return format(moment, detailed ? "EEEMMMdjmm" : "MMMd");
        return format(moment, detailed ? "MMMdyyyyjmm" : "MMMdyyyy");
    }

private:
    // The calendar day (`UCAL_DATE`) or month (`UCAL_MONTH`) that holds `moment`.
    std::optional<MeetingListSpan> span(UDate moment, UCalendarDateFields unit) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        // Going to the first day before the clock fields are cleared turns 17 March 14:05 into the
        // span from 1 March 00:00 to 1 April 00:00.
        if (unit == UCAL_MONTH) calendar_->set(UCAL_DATE, 1);
        for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) {
            calendar_->set(field, 0);
        }
        const UDate start = calendar_->getTime(status);
        // The calendar adds the unit, not a fixed number of milliseconds, so a day with a clock
        // change comes out 23 or 25 hours long.
        calendar_->add(unit, 1, status);
        const UDate end = calendar_->getTime(status);
        const MeetingListSpan found{start, end};
        if (U_FAILURE(status) || !found.contains(moment)) return std::nullopt;
        return found;
    }

    bool sameYearAsNow(UDate moment) {
        if (!calendar_) return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        const int32_t year = calendar_->get(UCAL_YEAR, status);
        return U_SUCCESS(status) && year == nowYear_;
    }

    std::string format(UDate moment, const char* skeleton) {
        if (!calendar_) return {};
        // The reference points into the map, so a new formatter is stored in place; a failed one
        // leaves null there and is tried again at the next call.
        auto& format = formats_[skeleton];
        if (!format) format = makeFormat(skeleton);
        if (!format) return {};
        return DateFormatting::formatted(*format, moment);
    }

    std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char* skeleton) {
        UErrorCode status = U_ZERO_ERROR;
        if (!generator_) {
            generator_.reset(icu::DateTimePatternGenerator::createInstance(locale_, status));
            if (U_FAILURE(status)) generator_.reset();
        }
        if (!generator_) return nullptr;
        return DateFormatting::bestPatternFormat(*generator_, skeleton, locale_, *calendar_);
    }

    std::unique_ptr<icu::Calendar> calendar_;
    icu::Locale locale_;
    Date now_;
    std::optional<MeetingListSpan> today_;
    std::optional<MeetingListSpan> yesterday_;
    std::optional<UDate> weekStart_;
    int32_t nowYear_ = 0;
    std::unique_ptr<icu::DateTimePatternGenerator> generator_;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats_;
    std::vector<std::pair<MeetingListSpan, std::string>> months_;  // month titles made so far
    std::size_t lastMonth_ = 0;
};

}  // namespace

struct MeetingListTexts::State {
    MeetingListDays days;
};

MeetingListTexts::MeetingListTexts(Date now, const icu::Calendar& calendar, const icu::Locale& locale)
    : state_(std::make_unique<State>(State{MeetingListDays(now, calendar, locale)})) {}

// Defined here because `unique_ptr` needs the complete `State` to destroy it. A moved-from object
// may only be assigned to or destroyed, as the text methods use `state_` without a test.
MeetingListTexts::~MeetingListTexts() = default;
MeetingListTexts::MeetingListTexts(MeetingListTexts&&) noexcept = default;
MeetingListTexts& MeetingListTexts::operator=(MeetingListTexts&&) noexcept = default;

std::string MeetingListTexts::groupTitle(Date date) { return state_->days.title(date); }

std::string MeetingListTexts::shortStart(Date date) { return state_->days.start(date, false); }

std::string MeetingListTexts::detailLine(const SessionSummary& row, const std::vector<std::string>& people) {
    std::string line = state_->days.start(row.createdAt, true);
    // Below one second, or for NaN, the duration goes together with its separator: 0.4 adds
    // nothing, 720 adds " · 12 min".
    if (row.savedSeconds >= 1) line += " \u00B7 " + MeetingListFormat::duration(row.savedSeconds);
    if (const auto names = MeetingListFormat::peopleText(people)) line += " \u00B7 " + *names;
    return line;
}

}  // namespace auren
