/*
 * Checks how history records are sorted into days and how those days are titled. Both depend on a
 * passed-in "now", calendar and locale, so the results do not vary with the machine's clock or
 * time zone. The helpers build dates, calendars and minimal records from short literals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "AurenCore/Dictation/HistoryDay.hpp"

namespace auren {
namespace HistoryDayTests {

// The parse result is dereferenced unchecked, so callers must pass valid ISO 8601 text.
Date at(const char* iso) { return *ISO8601::parse(iso); }

std::unique_ptr<icu::Calendar> calendarIn(const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the raw time zone pointer. ICU answers an unknown zone name
    // with a GMT-like zone and no error, so a misspelled name would pass the status check below
    // and shift the days.
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

// The same text serves as heard, and the id is random, so records are told apart by their text.
DictationRecord record(const char* iso, std::string text) {
    return DictationRecord({.id = UUID::random(),
                            .date = at(iso),
                            .language = "en-US",
                            .text = text,
                            .heard = text,
                            .outcome = {DictationRecord::OutcomeKind::inserted, std::nullopt, false},
                            .seconds = 1});
}

const icu::Locale kEnglish("en_US");

TEST(HistoryDay, Titles) {
    const auto berlin = calendarIn("Europe/Berlin");
    const Date now = at("2024-03-05T10:00:00Z");
    // Berlin is one hour ahead of UTC in early March, so its March 5 runs from 23:00Z on the 4th
    // up to 23:00Z on the 5th, and the cases sit on both sides of those limits. Titles show the
    // year only when it differs from the year of now, before or after.
    const struct {
        const char* date;
        const char* title;
    } cases[] = {
        {"2024-03-05T08:00:00Z", "Today"},
        {"2024-03-04T23:30:00Z", "Today"},  // 00:30 in Berlin
        {"2024-03-05T22:59:59Z", "Today"},
        {"2024-03-05T23:00:00Z", "Wednesday, March 6"},  // after now, on another day
        {"2024-03-04T12:00:00Z", "Yesterday"},
        {"2024-03-03T22:59:59Z", "Sunday, March 3"},
        {"2024-02-24T12:00:00Z", "Saturday, February 24"},
        {"2023-06-01T12:00:00Z", "Thursday, June 1, 2023"},
        {"2025-03-05T12:00:00Z", "Wednesday, March 5, 2025"},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryDay::title(at(c.date), now, *berlin, kEnglish), c.title) << c.date;

    // The same moment is a day earlier where the calendar's zone says so.
    const auto utc = calendarIn("UTC");
    EXPECT_EQ(HistoryDay::title(at("2024-03-04T23:30:00Z"), now, *utc, kEnglish), "Yesterday");
    // Yesterday across the turn of the year.
    EXPECT_EQ(HistoryDay::title(at("2023-12-31T12:00:00Z"), at("2024-01-01T10:00:00Z"), *utc, kEnglish),
              "Yesterday");
    EXPECT_EQ(HistoryDay::title(at("2024-02-24T12:00:00Z"), now, *utc, icu::Locale("fr_FR")), "samedi 24 f\u00E9vrier");
}

TEST(HistoryDay, GroupsNewestDayFirst) {
    const auto berlin = calendarIn("Europe/Berlin");
    const Date now = at("2024-03-05T10:00:00Z");
    // The input is deliberately unsorted and has two records at the same moment. Within a day the
    // newest comes first, and of equal times the one later in the input leads, so "second at
    // eight" precedes "first at eight".
    const std::vector<DictationRecord> records = {
        record("2024-02-24T12:00:00Z", "ten days ago"),
        record("2024-03-05T08:00:00Z", "first at eight"),
        record("2024-03-04T12:00:00Z", "yesterday"),
        record("2024-03-05T08:00:00Z", "second at eight"),
        record("2024-03-04T23:30:00Z", "just after midnight"),
        record("2023-06-01T12:00:00Z", "last year"),
    };
    const auto groups = HistoryDay::groups(records, now, *berlin, kEnglish);

    // Titles and texts are flattened into pairs so that one comparison covers the days, their
    // order and the order inside each.
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    for (const auto& group : groups) {
        std::vector<std::string> texts;
        for (const auto& r : group.records) texts.push_back(r.text);
        seen.emplace_back(group.title, texts);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Today", {"second at eight", "first at eight", "just after midnight"}},
        {"Yesterday", {"yesterday"}},
        {"Saturday, February 24", {"ten days ago"}},
        {"Thursday, June 1, 2023", {"last year"}},
    };
    EXPECT_EQ(seen, expected);

    EXPECT_TRUE(HistoryDay::groups({}, now, *berlin, kEnglish).empty());
}

}  // namespace HistoryDayTests
}  // namespace auren
