/*
 * Holds `DiskPolicy` to its exact limits and texts: the check before a recording, the one during
 * it, the one before a render, and the size estimate. The checks run over tables of free space in
 * bytes, with rows on either side of a limit where one byte turns the verdict. Expected messages
 * are written out in full, so a changed word or rounding fails too. Gigabytes are decimal,
 * 1'000'000'000 bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"

namespace auren {
namespace DiskPolicyTests {

DiskVerdict lowStart(const char* free, const char* hours) {
    return DiskVerdict::warn(std::string("Free disk space is low (") + free + " GB free, enough for about " + hours +
                             " of recording). The recording stops by itself if space runs out.");
}

DiskVerdict refused(const char* free, const char* needed) {
    return DiskVerdict::refuse(std::string("Not enough free disk space to record: ") + free +
                               " GB free, and a 4-hour recording needs " + needed + " GB. Free up space and try again.");
}

TEST(DiskPolicy, StartCheckNeedsFourHoursAndWarnsBelowEight) {
    const auto mic = AudioSource::microphone;
    const auto both = AudioSource::microphoneAndSystem;
    // The limits fit 2'000'000'000 bytes plus 460'800'000 per hour and track: four microphone
    // hours give 3'843'200'000, eight give 5'686'400'000, and `both` counts as two tracks. The
    // hours shown are what is left above the 2 GB, rounded down: (5.0 - 2.0) / 0.4608 = 6.5 gives
    // "6 h".
    const std::vector<std::tuple<std::int64_t, AudioSource, DiskVerdict>> cases = {
        {3'843'200'000, mic, lowStart("3.8", "4 h")},  // exactly the need warns
        {3'843'199'999, mic, refused("3.8", "3.8")},
        {4'000'000'000, mic, lowStart("4.0", "4 h")},
        {5'000'000'000, mic, lowStart("5.0", "6 h")},
        {5'686'399'999, mic, lowStart("5.7", "7 h")},
        {5'686'400'000, mic, DiskVerdict::ok()},
        {5'686'400'000, AudioSource::system, DiskVerdict::ok()},
        {5'686'399'999, both, refused("5.7", "5.7")},
        {5'686'400'000, both, lowStart("5.7", "4 h")},
        {9'372'800'000, both, DiskVerdict::ok()},
        {0, mic, refused("0.0", "3.8")},
        {-1'500'000'000, both, refused("-1.5", "5.7")},
    };
    for (const auto& [free, source, verdict] : cases) {
        EXPECT_EQ(DiskPolicy::startCheck(free, source), verdict) << free;
    }
}

TEST(DiskPolicy, RuntimeCheckStopsBelow500MBAndWarnsOnceBelow2GB) {
    const auto stopped = [](const char* megabytes) {
        return DiskVerdict::stop(std::string("Free disk space fell below 500 MB (") + megabytes +
                                 " MB free); the recording stopped to keep the saved audio safe.");
    };
    const auto low = [](const char* gigabytes) {
        return DiskVerdict::warn(std::string("Free disk space is below 2 GB (") + gigabytes +
                                 " GB free); the recording stops by itself below 500 MB.");
    };
    // Exactly 500 MB only warns, and exactly 2 GB does neither. The megabytes are cut, not
    // rounded, and a negative count reads 0. The flag remembers that the warning was given and
    // falls back only above 2.5 GB, so free space swinging around 2 GB does not warn again and
    // again.
    const std::vector<std::tuple<std::int64_t, bool, DiskVerdict, bool>> cases = {
        {499'999'999, false, stopped("499"), false},
        {499'999'999, true, stopped("499"), true},  // the flag is handed back unchanged
        {-5, false, stopped("0"), false},
        {500'000'000, false, low("0.5"), true},
        {500'000'000, true, DiskVerdict::ok(), true},
        {1'949'999'999, false, low("1.9"), true},
        {2'000'000'000, true, DiskVerdict::ok(), true},
        {2'500'000'000, true, DiskVerdict::ok(), true},
        {2'500'000'001, true, DiskVerdict::ok(), false},
        {2'000'000'000, false, DiskVerdict::ok(), false},
    };
    for (const auto& [free, warned, verdict, flag] : cases) {
        EXPECT_EQ(DiskPolicy::runtimeCheck(free, warned), std::make_pair(verdict, flag)) << free << " " << warned;
    }
}

TEST(DiskPolicy, RenderCheckKeepsOneGigabyteFree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An hour of two tracks adds 230'400'000 bytes to the gigabyte that must stay free. A NaN,
    // infinite or negative length, or a negative track count, does not fit even with 5 GB free;
    // -0.0 counts as zero.
    const std::vector<std::tuple<std::int64_t, double, int, bool>> cases = {
        {1'000'000'000, 0, 2, true},     {999'999'999, 0, 2, false},
        {1'000'000'000, -0.0, 1, true},  {1'230'400'000, 3600, 2, true},
        {1'230'399'999, 3600, 2, false}, {5'000'000'000, nan, 1, false},
        {5'000'000'000, -1, 1, false},   {5'000'000'000, inf, 1, false},
        {5'000'000'000, 60, -1, false},
    };
    for (const auto& [free, seconds, tracks, fits] : cases) {
        EXPECT_EQ(DiskPolicy::renderCheck(free, seconds, tracks), fits) << free << " " << seconds << " " << tracks;
    }
}

TEST(DiskPolicy, EstimateShowsCaptureBytesForTheHoursAndTheFreeSpace) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::tuple<AudioSource, double, std::int64_t, std::string>> cases = {
        {AudioSource::microphone, 3, 12'340'000'000, "\u22481.0 GB for 3 h \u00b7 12.3 GB free"},
        {AudioSource::microphoneAndSystem, 2.5, 9'000'000'000, "\u22481.7 GB for 2.5 h \u00b7 9.0 GB free"},
        {AudioSource::system, inf, 1'000'000, "\u22480.0 GB for ? h \u00b7 0.0 GB free"},
        {AudioSource::system, -2, 0, "\u22480.0 GB for -2 h \u00b7 0.0 GB free"},
        {AudioSource::microphone, 1e9, 0, "\u2248345600000.0 GB for ? h \u00b7 0.0 GB free"},
    };
    for (const auto& [source, hours, free, text] : cases) {
        EXPECT_EQ(DiskPolicy::estimateText(source, hours, free), text) << hours;
    }
}

// A user locale that writes a comma before decimals and groups thousands.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with the value 3, not the digit, which means groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(DiskPolicy, WritesDecimalsWithAPointWhateverTheLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string estimate = DiskPolicy::estimateText(AudioSource::microphone, 2.5, 12'340'000'000);
    const DiskVerdict verdict = DiskPolicy::startCheck(4'000'000'000, AudioSource::microphone);
    // Restored before the checks, so that their output and later tests run under the usual locale.
    std::locale::global(previous);
    EXPECT_EQ(estimate, "\u22480.9 GB for 2.5 h \u00b7 12.3 GB free");
    EXPECT_EQ(verdict, lowStart("4.0", "4 h"));
}

}  // namespace DiskPolicyTests
}  // namespace auren
