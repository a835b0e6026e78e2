/*
 * Checks how nanosecond dates become ICU's millisecond moments and then text. One table goes
 * through the conversion and through formatting from both a date and a moment, so the two ways of
 * formatting have to agree. A second test builds a format from a pattern generator and a calendar,
 * and shows that the calendar's zone decides which day is written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "AurenCore/Dates/DateFormatting.hpp"

namespace auren {
namespace DateFormattingTests {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

Date at(nanoseconds sinceEpoch) { return Date(sinceEpoch); }

// The moment, and its text in UTC with milliseconds shown.
struct RoundingCase {
    const char* name;
    nanoseconds sinceEpoch;
    // ICU counts milliseconds in a double. The values here are whole numbers it holds exactly, so
    // comparing with EXPECT_EQ is sound.
    UDate moment;
    const char* text;
};

TEST(DateFormatting, MomentsAreRoundedDownToTheMillisecond) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss.SSS"), icu::Locale("en_US_POSIX"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // The format takes ownership of the zone. Without this call the text would follow the
    // machine's default zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    // The moments before the epoch tell rounding down from cutting off: -500'000 ns is -0.5 ms,
    // which must give -1, where truncation would give 0 and a text in 1970.
    const RoundingCase cases[] = {
        {"the epoch", nanoseconds(0), 0, "1970-01-01 00:00:00.000"},
        {"a whole second", seconds(1'700'000'000), 1'700'000'000'000.0, "2023-11-14 22:13:20.000"},
        {"a fraction after", milliseconds(1500) + nanoseconds(999'999), 1500, "1970-01-01 00:00:01.500"},
        {"half a millisecond before the epoch", nanoseconds(-500'000), -1, "1969-12-31 23:59:59.999"},
        {"just before a day", -milliseconds(86'400'000) - nanoseconds(1), -86'400'001, "1969-12-30 23:59:59.999"},
    };
    for (const RoundingCase& c : cases) {
        EXPECT_EQ(DateFormatting::moment(at(c.sinceEpoch)), c.moment) << c.name;
        EXPECT_EQ(DateFormatting::formatted(format, at(c.sinceEpoch)), c.text) << c.name;
        EXPECT_EQ(DateFormatting::formatted(format, c.moment), c.text) << c.name;
    }
}

TEST(DateFormatting, BestPatternFormatWritesInTheCalendarsZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale("en_US");
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    ASSERT_TRUE(U_SUCCESS(status) && generator);
    struct Case {
        const char* zone;
        const char* text;
    };
    // 2023-11-14 22:13:20 UTC.
    const Date date = at(seconds(1'700'000'000));
    for (const Case& c : {Case{"UTC", "11/14/2023"}, Case{"Pacific/Auckland", "11/15/2023"}}) {
        // Auckland is 13 hours ahead of UTC in November, so 22:13 on the 14th is already 11:13 on
        // the 15th there. The calendar owns the zone passed to it.
        icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(c.zone), locale, status);
        ASSERT_TRUE(U_SUCCESS(status)) << c.zone;
        const auto format = DateFormatting::bestPatternFormat(*generator, "yMd", locale, calendar);
        ASSERT_NE(format, nullptr) << c.zone;
        EXPECT_EQ(DateFormatting::formatted(*format, date), c.text) << c.zone;
    }
}

}  // namespace DateFormattingTests
}  // namespace auren
