/*
 * Makes the texts of the meeting list: group titles, start times, durations, people and badges,
 * and tests rows against a search. Dates go through MeetingListDays, built for one now, calendar
 * and locale; it sorts a date into today, yesterday, this week or other, and picks a fixed title
 * or an ICU format from that. groups uses one such object for all its rows and so shares its
 * cached months and formatters, while the functions for a single date build their own. When
 * calendar work fails, the text falls back to a plainer form or is empty; no error is reported.
 */
#include "AurenMeeting/Summary/MeetingListFormat.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Summary/MeetingListSearchForm.hpp"

namespace auren::MeetingListFormat {

namespace {

enum class MeetingListDay { today, yesterday, thisWeek, other };

// UDate counts milliseconds from 1970, so Date has to count from the same moment. Rounding down
// keeps a time just before a boundary on its earlier side: half a millisecond before the epoch
// gives -1, not 0.
UDate meetingListMoment(Date date) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    return static_cast<UDate>(milliseconds.count());
}

// A stretch of time [start, end) in milliseconds: a calendar day or month.
struct MeetingListSpan {
    UDate start = 0;
    UDate end = 0;

    // The end is left out so that midnight belongs to the new day alone.
    bool contains(UDate moment) const { return start <= moment && moment < end; }
};

// Day titles and start texts against one `now`, with one calendar copy and
// each formatter made once. Days and months are spans of time, so a row
// costs a few comparisons; the calendar works once a day or month.
class MeetingListDays {
public:
    // Works on a clone because the calendar is moved about below and in span; the caller's
    // calendar keeps its time.
    MeetingListDays(Date now, const icu::Calendar& calendar, const icu::Locale& locale)
        : calendar_(calendar.clone()), locale_(locale), now_(now) {
        // Without a clone the spans stay absent, so day answers other for every date, and titles
        // and start texts of such dates are empty.
        if (!calendar_) return;
        const UDate moment = meetingListMoment(now);
        today_ = span(moment, UCAL_DATE);
        UErrorCode status = U_ZERO_ERROR;
        // span has left the shared calendar at the end of today, so it goes back to now before the
        // year and yesterday are read.
        calendar_->setTime(moment, status);
        nowYear_ = calendar_->get(UCAL_YEAR, status);
        // Steps by calendar date instead of 24 hours, since a day can last 23 or 25 hours when the
        // clocks change.
        calendar_->add(UCAL_DATE, -1, status);
        const UDate dayBefore = calendar_->getTime(status);
        if (U_SUCCESS(status)) yesterday_ = span(dayBefore, UCAL_DATE);
        // Six calendar days back from the start of now's day.
        if (!today_) return;
        status = U_ZERO_ERROR;
        calendar_->setTime(today_->start, status);
        // With now on the 20th this reaches the start of the 14th. Today and yesterday are taken
        // out first in day, so This Week holds the 14th to the 18th.
        calendar_->add(UCAL_DATE, -6, status);
        const UDate start = calendar_->getTime(status);
        if (U_SUCCESS(status)) weekStart_ = start;
    }

    // The order of the tests matters: today and yesterday also lie after weekStart_ and would
    // otherwise count as this week.
    MeetingListDay day(Date date) const {
        const UDate moment = meetingListMoment(date);
        if (today_ && today_->contains(moment)) return MeetingListDay::today;
        if (yesterday_ && yesterday_->contains(moment)) return MeetingListDay::yesterday;
        // The test against now_ keeps future dates out of the week. A meeting dated tomorrow goes
        // under its month, while one later today has already matched today's span.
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
        const UDate moment = meetingListMoment(date);
        // Tries the month of the previous row first, so neighbouring rows of one month skip the
        // search.
        if (lastMonth_ < months_.size() && months_[lastMonth_].first.contains(moment)) {
            return months_[lastMonth_].second;
        }
        for (std::size_t i = 0; i < months_.size(); ++i) {
            if (!months_[i].first.contains(moment)) continue;
            lastMonth_ = i;
            return months_[i].second;
        }
        std::string text = format(moment, "MMMMyyyy");
        // If the month's span can't be found, the title is still returned but not kept, and the
        // next row of that month formats it again.
        if (const auto month = span(moment, UCAL_MONTH)) {
            lastMonth_ = months_.size();
            months_.emplace_back(*month, text);
        }
        return text;
    }

    // The start text of `date` from the template the table of start texts
    // gives its day and year.
    std::string start(Date date, bool detailed) {
        const UDate moment = meetingListMoment(date);
        switch (day(date)) {
            case MeetingListDay::today:
            // In these skeletons j stands for the locale's preferred hour form, 12 or 24 hours.
            // The skeleton names only the fields; their order and punctuation come from the
            // locale.
            case MeetingListDay::yesterday: return format(moment, "jmm");
            case MeetingListDay::thisWeek: return format(moment, detailed ? "EEEEjmm" : "EEEjmm");
            case MeetingListDay::other: break;
        }
        // The year is shown only when it differs from now's; the short form drops the time of day
        // for these older or future dates.
        if (sameYearAsNow(moment)) return format(moment, detailed ? "EEEMMMdjmm" : "MMMd");
        return format(moment, detailed ? "MMMdyyyyjmm" : "MMMdyyyy");
    }

private:
    // The calendar day (`UCAL_DATE`) or month (`UCAL_MONTH`) that holds `moment`.
    std::optional<MeetingListSpan> span(UDate moment, UCalendarDateFields unit) {
        // Moves the shared calendar and leaves it at the span's end, so any later reader has to
        // set its own time first.
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(moment, status);
        // Goes to the first of the month before the clock fields are cleared: 17 March 15:40 gives
        // 1 March 00:00 up to 1 April 00:00.
        if (unit == UCAL_MONTH) calendar_->set(UCAL_DATE, 1);
        for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) {
            calendar_->set(field, 0);
        }
        const UDate start = calendar_->getTime(status);
        calendar_->add(unit, 1, status);
        const UDate end = calendar_->getTime(status);
        const MeetingListSpan found{start, end};
        // ICU calls do nothing once status holds a failure, so one test here covers the steps
        // above. A span that misses its own moment would file rows wrongly and counts as none.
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
        auto& format = formats_[skeleton];
        // A failed attempt leaves a null entry, so the next call with this skeleton tries again;
        // until one succeeds the text is empty.
        if (!format) format = makeFormat(skeleton);
        if (!format) return {};
        icu::UnicodeString text;
        format->format(moment, text);
        std::string result;
        return text.toUTF8String(result);
    }

    std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char* skeleton) {
        UErrorCode status = U_ZERO_ERROR;
        // Made on first use and kept, as loading a locale's patterns is costly. A generator that
        // came with a failure is dropped, so a later call starts afresh.
        if (!generator_) {
            generator_.reset(icu::DateTimePatternGenerator::createInstance(locale_, status));
            if (U_FAILURE(status)) generator_.reset();
        }
        if (!generator_) return nullptr;
        const icu::UnicodeString pattern = generator_->getBestPattern(icu::UnicodeString(skeleton), status);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale_, status);
        if (U_FAILURE(status)) return nullptr;
        // Without this the formatter would use the default time zone, and a start text could
        // contradict the day its row was sorted into.
        format->setCalendar(*calendar_);  // copies the calendar and its time zone
        return format;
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
    // An index into months_; title checks it against the size, so 0 is fine while the list is
    // empty.
    std::size_t lastMonth_ = 0;
};

// A 64-bit value needs at most 20 characters with its sign, so the buffer can't run out. Zeros
// fill up to minimumDigits: 5 with two digits gives "05".
void appendMeetingListNumber(std::string& text, std::int64_t value, int minimumDigits = 1) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto count = static_cast<int>(end - digits.data());
    if (count < minimumDigits) text.append(static_cast<std::size_t>(minimumDigits - count), '0');
    text.append(digits.data(), end);
}

std::string meetingListNumber(std::int64_t value) {
    std::string text;
    appendMeetingListNumber(text, value);
    return text;
}

// The words are views into query, so its text must outlive them. Stepping by whole scalars lets
// blanks outside ASCII part words too.
std::vector<std::string_view> meetingListWords(std::string_view query) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < query.size();) {
        const auto scalar = Scalars::at(query, i);
        if (Unicode::isWhitespaceOrNewline(scalar.value)) {
            // A run of blanks yields no empty words: in "  a b" the first two blanks only move
            // start, and the words are "a" and "b".
            if (i > start) words.push_back(query.substr(start, i - start));
            start = i + scalar.length;
        }
        i += scalar.length;
    }
    if (start < query.size()) words.push_back(query.substr(start));
    return words;
}

// A phase that is over gives no badge, which lets badges go on to the state stored in the row. The
// switch has no default, so compilers can warn when a new phase is not handled.
std::optional<Badge> meetingListLiveBadge(std::optional<LiveMeetingPhase> phase) {
    if (!phase) return std::nullopt;
    switch (*phase) {
        case LiveMeetingPhase::starting: return Badge{"Starting\u2026", Badge::Kind::progress};
        case LiveMeetingPhase::recording: return Badge{"\u25CF Recording", Badge::Kind::live};
        case LiveMeetingPhase::paused: return Badge{"\u25CF Paused", Badge::Kind::paused};
        case LiveMeetingPhase::saving: return Badge{"Saving\u2026", Badge::Kind::progress};
        case LiveMeetingPhase::saved:
        case LiveMeetingPhase::interrupted:
        case LiveMeetingPhase::failed: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Badge> meetingListStateBadge(SessionState state) {
    switch (state) {
        case SessionState::recording: return Badge{"Recording", Badge::Kind::live};
        case SessionState::processing: return Badge{"Processing", Badge::Kind::progress};
        case SessionState::interrupted: return Badge{"Interrupted", Badge::Kind::warning};
        case SessionState::audioOnly: return Badge{"Audio only", Badge::Kind::note};
        case SessionState::transcriptionIncomplete: return Badge{"Transcript incomplete", Badge::Kind::warning};
        case SessionState::incomplete: return Badge{"Incomplete", Badge::Kind::warning};
        case SessionState::failed: return Badge{"Failed", Badge::Kind::warning};
        case SessionState::damaged: return Badge{"Damaged", Badge::Kind::warning};
        case SessionState::complete:
        case SessionState::recovered: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Badge> meetingListSpeakerBadge(const SessionSummary& row) {
    switch (row.speakerState) {
        case SpeakerLabelState::running: return Badge{"Labelling speakers\u2026", Badge::Kind::progress};
        case SpeakerLabelState::notLabelled:
            // Without a transcript ID the row gets no note about missing labels.
            if (!row.transcriptID) return std::nullopt;
            return Badge{"Speakers not labelled", Badge::Kind::note};
        case SpeakerLabelState::failed: return Badge{"Speaker labels failed", Badge::Kind::warning};
        case SpeakerLabelState::interrupted: return Badge{"Labelling interrupted", Badge::Kind::warning};
        case SpeakerLabelState::unreadable: return Badge{"Speaker labels unreadable", Badge::Kind::warning};
        case SpeakerLabelState::none:
        case SpeakerLabelState::labelled: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string groupTitle(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale) {
    return MeetingListDays(now, calendar, locale).title(date);
}

// Groups stand in the order in which their titles first appear, and rows keep their given order
// within each. Rows with the same title share a group even when others lie between them.
std::vector<Group> groups(const std::vector<SessionSummary>& rows, Date now, const icu::Calendar& calendar,
                          const icu::Locale& locale) {
    MeetingListDays days(now, calendar, locale);
    std::vector<Group> result;
    std::map<std::string, std::size_t> positions;
    for (const auto& row : rows) {
        std::string title = days.title(row.createdAt);
        // The map stores an index because result may move its groups as it grows. The title is
        // copied into the key here, so it can still be moved into the new group.
        const auto [position, added] = positions.try_emplace(title, result.size());
        if (added) result.push_back(Group{std::move(title), {}});
        result[position->second].meetings.push_back(row);
    }
    return result;
}

std::string shortStart(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale) {
    return MeetingListDays(now, calendar, locale).start(date, false);
}

std::string detailLine(const SessionSummary& row, const std::vector<std::string>& people, Date now,
                       const icu::Calendar& calendar, const icu::Locale& locale) {
    std::string line = MeetingListDays(now, calendar, locale).start(row.createdAt, true);
    // Less than one saved second leaves the duration out, even where rounding would give "1 s"; a
    // value that is not a number fails the comparison and is left out too.
    if (row.savedSeconds >= 1) line += " \u00B7 " + duration(row.savedSeconds);
    if (const auto names = peopleText(people)) line += " \u00B7 " + *names;
    return line;
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds)) return "0 s";
    constexpr double largest = 1'000'000'000;
    // Limits the value before the cast, since converting a double beyond the integer's range is
    // undefined. Negative values count as 0, and 59.5 rounds to 60 and so reads "1 min".
    const auto n = static_cast<std::int64_t>(seconds > largest ? largest : std::round(seconds < 0 ? 0.0 : seconds));
    std::string text;
    if (n <= 59) {
        appendMeetingListNumber(text, n);
        return text + " s";
    }
    if (n <= 3599) {
        appendMeetingListNumber(text, n / 60);
        return text + " min";
    }
    // Minutes are rounded down and take two digits after hours: 3725 seconds is 1 hour and 62 % 60
    // = 2 minutes, "1 h 02 min".
    appendMeetingListNumber(text, n / 3600);
    text += " h ";
    appendMeetingListNumber(text, (n / 60) % 60, 2);
    return text + " min";
}

std::optional<std::string> peopleText(const std::vector<std::string>& names) {
    switch (names.size()) {
        case 0: return std::nullopt;
        case 1: return names[0];
        case 2: return names[0] + " and " + names[1];
        case 3: return names[0] + ", " + names[1] + " and " + names[2];
        default:
            // Reached from four names on, so the count is at least 2 and "others" is always the
            // right form: four names end in "and 2 others".
            return names[0] + ", " + names[1] + " and " +
                   meetingListNumber(static_cast<std::int64_t>(names.size() - 2)) + " others";
    }
}

std::vector<Badge> badges(const SessionSummary& row, std::optional<LiveMeetingPhase> livePhase,
                          const std::optional<std::string>& working, bool echoNotRemoved) {
    std::vector<Badge> result;
    const auto live = meetingListLiveBadge(livePhase);
    if (live) result.push_back(*live);
    if (working && !working->empty()) result.push_back(Badge{*working, Badge::Kind::progress});
    // A live phase ends the list here, so the stored state and the other row badges can't
    // contradict what the recorder is doing now.
    if (live) return result;
    if (auto state = meetingListStateBadge(row.state)) result.push_back(std::move(*state));
    if (row.audioDeleted) result.push_back(Badge{"No audio", Badge::Kind::note});
    // Tests whether working is present, not whether it has text: an empty one adds no badge of its
    // own but still holds back the speaker and echo badges.
    if (!working) {
        if (auto speakers = meetingListSpeakerBadge(row)) result.push_back(std::move(*speakers));
    }
    if (row.languageWork) result.push_back(Badge{"Language missing", Badge::Kind::warning});
    if (echoNotRemoved && !working) result.push_back(Badge{"Echo not removed", Badge::Kind::warning});
    return result;
}

std::vector<std::string> titlesChanged(const std::map<std::string, std::string>& before,
                                       const std::vector<SessionSummary>& rows) {
    std::vector<std::string> changed;
    for (const auto& row : rows) {
        const auto stored = before.find(row.id);
        // An id missing from before is a new row, not a changed one. Canonical equality ignores
        // how an accent is encoded, so "é" as one scalar or as e plus an accent is the same title.
        if (stored != before.end() && !Unicode::canonicallyEqual(row.displayTitle(), stored->second)) {
            changed.push_back(row.id);
        }
    }
    return changed;
}

// Every word of the query has to occur, in any order and not necessarily in the same field; a
// query of blanks alone matches each row.
bool matches(const SessionSummary& row, const std::vector<std::string>& people, std::string_view query) {
    const auto words = meetingListWords(query);
    if (words.empty()) return true;
    // The line breaks keep the end of one field and the start of the next from reading as one
    // word.
    std::string searched = row.displayTitle() + "\n" + row.name;
    for (const auto& person : people) searched += "\n" + person;
    if (const auto& record = row.generatedSummary) {
        searched += "\n" + record->title + "\n" + record->summary;
        for (const auto& point : record->points) searched += "\n" + point;
        for (const auto& action : record->actions) searched += "\n" + action;
    }
    const std::string haystack = MeetingListSearchForm::of(searched);
    // Each word takes the same search form as the text, or equal words could differ in bytes. A
    // word also matches inside a longer one.
    for (const auto word : words) {
        if (haystack.find(MeetingListSearchForm::of(word)) == std::string::npos) return false;
    }
    return true;
}

}  // namespace auren::MeetingListFormat
