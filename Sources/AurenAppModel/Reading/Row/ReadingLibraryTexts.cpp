/*
 * Turns seconds into text by rejecting non-finite input, capping the rest so that the cast to an
 * integer stays in range, and then splitting whole seconds with integer division.
 */
#include "AurenAppModel/Reading/Row/ReadingLibraryTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace auren::ReadingLibrary {

namespace {

// Whole seconds far beyond any reading (about 290 years): larger finite
// values are held here, so the sums below cannot overflow.
constexpr double readingTextsSecondsLimit = 9.0e9;

}  // namespace

std::string durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return {};
    const auto s = static_cast<std::int64_t>(std::round(std::min(seconds, readingTextsSecondsLimit)));
    if (s < 60) return std::to_string(s) + " s";
    // The hours below add the same 30 s, so both carry together: 3570 s gives 60 minutes and 1
    // hour, shown as "1 h", while 3569 s is "59 min".
    const std::int64_t minutes = (s + 30) / 60;
    if (minutes < 60) return std::to_string(minutes) + " min";
    const std::int64_t hours = (s + 30) / 3600;
    const std::int64_t rest = minutes % 60;
    if (rest == 0) return std::to_string(hours) + " h";
    return std::to_string(hours) + " h " + std::to_string(rest) + " min";
}

std::string clockText(double seconds) {
    if (!std::isfinite(seconds)) return "0:00";
    // The lower bound of -1 keeps large negative values castable; the next line turns them into 0.
    // 3661.9 is cut to 3661 and shown as "1:01:01".
    const auto t = static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -1.0, readingTextsSecondsLimit)));
    const std::int64_t v = t < 0 ? 0 : t;
    char text[48];
    if (t >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(v / 3600),
                      static_cast<long long>((v / 60) % 60), static_cast<long long>(v % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>((v / 60) % 60),
                      static_cast<long long>(v % 60));
    }
    return text;
}

}  // namespace auren::ReadingLibrary
