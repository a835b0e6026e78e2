/*
 * Checks the text made for durations and byte counts: the limits of each format, odd input such as
 * NaN or negative numbers, and independence from the process locale. The locale test builds its
 * own German locale, switches to it and switches back before it checks the results.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingFormatTests {

TEST(MeetingFormat, ClockShowsWholeSecondsWithUnpaddedHours) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Fractions are cut, so 59.9 shows 59 seconds. 3725 is 1 hour, 2 minutes and 5 seconds, and
    // hours run on past a day. Negative and non-finite input shows zero. The value is capped at
    // 1e9 seconds, which is 277777:46:40, so 2e9 gives the same text.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0:00:00"},
        {59.9, "0:00:59"},
        {60, "0:01:00"},
        {3725, "1:02:05"},
        {90000, "25:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00:00"},
        {infinity, "0:00:00"},
        {-infinity, "0:00:00"},
        {-5, "0:00:00"},
        {1e9, "277777:46:40"},
        {2e9, "277777:46:40"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(MeetingFormat::clock(seconds), text);
    }
}

TEST(MeetingFormat, SizesUseOneDecimalGigabytesOrWholeMegabytes) {
    // The unit changes at exactly 1,000,000,000 bytes. Megabytes are cut, so one byte less shows
    // 999 MB and not 1000 MB.
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {999'999'999, "999 MB"}, {1'000'000'000, "1.0 GB"}, {-1, "0 MB"},           {0, "0 MB"},
        {1'999'999, "1 MB"},     {1'250'000'000, "1.2 GB"}, {12'345'000'000, "12.3 GB"},
    };
    for (const auto& [bytes, text] : sizes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(MeetingFormat::size(bytes), text);
    }
    // This form never falls back to megabytes. It rounds to one decimal, so 49,999,999 bytes show
    // 0.0 and 50,000,001 show 0.1.
    const std::vector<std::pair<std::int64_t, std::string>> gigabytes = {
        {1'500'000'000, "1.5 GB"}, {0, "0.0 GB"}, {-7, "0.0 GB"}, {49'999'999, "0.0 GB"}, {50'000'001, "0.1 GB"}};
    for (const auto& [bytes, text] : gigabytes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(MeetingFormat::gigabytes(bytes), text);
    }
}

// A process whose locale writes a decimal comma still gets a point.
TEST(MeetingFormat, NumbersKeepTheirPointInAGermanLocale) {
    const testsupport::TemporaryFolder locales;
    // Starts as a failure, so the test goes on only after localedef has reported status 0.
    int made = -1;
    {
        testsupport::ChildProcess localedef(
            "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (locales.path() / "de_DE.UTF-8").string()});
        localedef.closeInput();
        // The output is read to its end before the wait, so the child cannot block on a full pipe.
        localedef.readAll();
        made = localedef.waitStatus();
    }
    if (made != 0) GTEST_SKIP() << "no German locale can be made here";
    const testsupport::EnvironmentScope path("LOCPATH", locales.path().string());
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    // Proves that the C library really prints a comma now; otherwise the checks would pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string printed = probe;
    const std::string gigabytes = MeetingFormat::gigabytes(1'500'000'000);
    const std::string size = MeetingFormat::size(1'000'000'000);
    const std::string clock = MeetingFormat::clock(3725);
    // Restored before the first check on the results: a failing ASSERT leaves the test at once and
    // would pass the German locale on to later tests.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(printed, "1,5") << "the locale was not in effect";
    EXPECT_EQ(gigabytes, "1.5 GB");
    EXPECT_EQ(size, "1.0 GB");
    EXPECT_EQ(clock, "1:02:05");
}

}  // namespace MeetingFormatTests
}  // namespace auren
