/*
 * Writes and reads dates as fixed-position text. Parsing picks the numbers from their known
 * columns, then checks the separators, the ranges and the calendar, and only then applies the zone
 * offset to reach UTC. Any failed check gives nothing; no field is clamped or guessed.
 */
#include "AurenCore/Base/Date.hpp"

#include <cstdio>

namespace auren::ISO8601 {

using namespace std::chrono;

std::string format(Date date) {
    // floor rounds towards the past also before 1970: half a second before the epoch becomes
    // 23:59:59 on 1969-12-31, where a plain cast would give 00:00:00 of the next day.
    const auto secs = floor<seconds>(date);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    // day is the floor of secs, so the difference is never negative and stays below 24 hours.
    const hh_mm_ss<seconds> time{secs - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

namespace {

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    // Text that ends too early fails here, so parse can ask for any column without checking the
    // length first.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool at(std::string_view text, std::size_t pos, char expected) {
    return pos < text.size() && text[pos] == expected;
}

}  // namespace

std::optional<Date> parse(std::string_view text) {
    // 2024-03-05T14:07:09Z  or  2024-03-05T14:07:09+01:00
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (!at(text, 4, '-') || !at(text, 7, '-') || !at(text, 10, 'T') || !at(text, 13, ':') || !at(text, 16, ':'))
        return std::nullopt;
    // A leap second written as 60 is refused as well.
    if (*h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Catches days the month does not have, such as 30 February, and month or day 0.
    if (!ymd.ok()) return std::nullopt;

    int offsetMinutes = 0;
    // The seconds were read from columns 17 and 18, so the text has at least 19 characters and
    // substr cannot throw.
    const std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto oh = digits(zone, 1, 2);
        const auto om = digits(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        // "-05:30" gives (5 * 60 + 30) * -1 = -330 minutes.
        offsetMinutes = (*oh * 60 + *om) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }

    // The offset is subtracted: 14:07:09+01:00 is 13:07:09 in UTC.
    const sys_seconds utc = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} - minutes{offsetMinutes};
    // A Date counts nanoseconds in 64 bits (years 1677 to 2262); a date
    // outside that range cannot be held and does not read.
    constexpr auto earliest = ceil<seconds>(Date::min().time_since_epoch()).count();
    constexpr auto latest = floor<seconds>(Date::max().time_since_epoch()).count();
    const auto count = utc.time_since_epoch().count();
    // Compared in whole seconds, because the conversion to nanoseconds would overflow for a date
    // outside the range.
    if (count < earliest || count > latest) return std::nullopt;
    return Date{utc};
}

}  // namespace auren::ISO8601
